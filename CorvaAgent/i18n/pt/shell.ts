<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>corva::AppDelegate</name>
    <message>
        <source>Quitting Corvane requires authorization.</source>
        <translation>Fechar o Corvane exige autorização.</translation>
    </message>
    <message>
        <source>Pausing Corvane tracking requires authorization.</source>
        <translation>Pausar a coleta do Corvane exige autorização.</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Ajustes…</translation>
    </message>
    <message>
        <source>Pause tracking</source>
        <translation>Pausar coleta</translation>
    </message>
    <message>
        <source>Resume tracking</source>
        <translation>Retomar coleta</translation>
    </message>
    <message>
        <source>New version %1</source>
        <translation>Nova versão %1</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Sair</translation>
    </message>
</context>
<context>
    <name>corva::AuthorizationGate</name>
    <message>
        <source>Corvane password</source>
        <translation>Senha do Corvane</translation>
    </message>
    <message>
        <source>Wrong password. Try again.</source>
        <translation>Senha incorreta. Tente de novo.</translation>
    </message>
</context>
<context>
    <name>corva::CorvaIcon</name>
    <message>
        <source>Corvane - no access to windows</source>
        <translation>Corvane - sem acesso às janelas</translation>
    </message>
    <message>
        <source>Corvane - tracking paused</source>
        <translation>Corvane - coleta pausada</translation>
    </message>
    <message>
        <source>Tracking</source>
        <translation>Coletando</translation>
    </message>
    <message>
        <source>No permission</source>
        <translation>Sem permissão</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Pausado</translation>
    </message>
</context>
<context>
    <name>corva::UpdateDialog</name>
    <message>
        <source>Corvane %1 is available.</source>
        <translation>O Corvane %1 está disponível.</translation>
    </message>
    <message>
        <source>Open download page</source>
        <translation>Abrir a página de download</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Mais tarde</translation>
    </message>
</context>
</TS>
