<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>AboutTab</name>
    <message>
        <source>About</source>
        <translation>Sobre</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versão</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>System</source>
        <translation>Sistema</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Iniciar com o sistema</translation>
    </message>
    <message>
        <source>Portuguese (PT)</source>
        <translation>Português (PT)</translation>
    </message>
    <message>
        <source>English (EN)</source>
        <translation>Inglês (EN)</translation>
    </message>
</context>
<context>
    <name>ConnectionTab</name>
    <message>
        <source>Connection</source>
        <translation>Conexão</translation>
    </message>
    <message>
        <source>This computer</source>
        <translation>Este computador</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Conectado</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Desconectar</translation>
    </message>
    <message>
        <source>Not connected yet. Close and sign in with your account.</source>
        <translation>Ainda não conectado. Feche e entre com sua conta.</translation>
    </message>
</context>
<context>
    <name>GrantButton</name>
    <message>
        <source>Grant</source>
        <translation>Conceder</translation>
    </message>
</context>
<context>
    <name>PermissionView</name>
    <message>
        <source>Permission required</source>
        <translation>Permissão necessária</translation>
    </message>
    <message>
        <source>Corvane needs **window access** to read the title of the active window — without it, it cannot measure work. Tracking only starts once access is available.</source>
        <translation>O Corvane precisa de **acesso às janelas** para ler o título da janela ativa — sem ele, não consegue medir o trabalho. A coleta só começa depois que o acesso estiver disponível.</translation>
    </message>
    <message>
        <source>Click →</source>
        <translation>Clique em →</translation>
    </message>
    <message>
        <source>Open help</source>
        <translation>Abrir a ajuda</translation>
    </message>
    <message>
        <source>Log out and, on the login screen, choose the X11 (Xorg) session</source>
        <translation>Encerre a sessão e, na tela de entrada, escolha a sessão X11 (Xorg)</translation>
    </message>
    <message>
        <source>Log out once: GNOME loads Corvane&apos;s extension at the next login</source>
        <translation>Encerre a sessão uma vez: o GNOME carrega a extensão do Corvane na próxima entrada</translation>
    </message>
    <message>
        <source>Log in again: this window closes by itself</source>
        <translation>Entre de novo: esta janela fecha sozinha</translation>
    </message>
    <message>
        <source>Permission granted — thank you!</source>
        <translation>Permissão concedida — obrigado!</translation>
    </message>
    <message>
        <source>Waiting for the permission… this window closes by itself.</source>
        <translation>Aguardando a permissão… esta janela fecha sozinha.</translation>
    </message>
</context>
<context>
    <name>SettingsTabs</name>
    <message>
        <source>Connection</source>
        <translation>Conexão</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Sobre</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>Could not sign in.</source>
        <translation>Não foi possível entrar.</translation>
    </message>
    <message>
        <source>Sign in with your company account to unlock the configuration. This computer enrolls itself in your organization.</source>
        <translation>Entre com a conta da empresa para destravar a configuração. Este computador se cadastra sozinho na organização.</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Senha</translation>
    </message>
    <message>
        <source>Signing in…</source>
        <translation>Entrando…</translation>
    </message>
    <message>
        <source>Sign in and enroll this computer</source>
        <translation>Entrar e cadastrar este computador</translation>
    </message>
    <message>
        <source>No account? Create one on the website</source>
        <translation>Não tem conta? Criar conta no site</translation>
    </message>
</context>
<context>
    <name>StatusTab</name>
    <message>
        <source>%1min ago</source>
        <translation>há %1min</translation>
    </message>
    <message>
        <source>%1s ago</source>
        <translation>há %1s</translation>
    </message>
    <message>
        <source>Tracking</source>
        <translation>Coletando</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Pausado</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sim</translation>
    </message>
    <message>
        <source>Window access</source>
        <translation>Acesso às janelas</translation>
    </message>
    <message>
        <source>Granted</source>
        <translation>Concedida</translation>
    </message>
    <message>
        <source>Missing</source>
        <translation>Faltando</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Servidor</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Conectado</translation>
    </message>
    <message>
        <source>Pending upload</source>
        <translation>Pendentes de envio</translation>
    </message>
    <message>
        <source>Last sync</source>
        <translation>Última sincronização</translation>
    </message>
    <message>
        <source>never</source>
        <translation>nunca</translation>
    </message>
</context>
<context>
    <name>corva::PermissionWindowController</name>
    <message>
        <source>Corvane — Permission required</source>
        <translation>Corvane — Permissão necessária</translation>
    </message>
</context>
<context>
    <name>corva::SettingsPopoverController</name>
    <message>
        <source>Opening Corvane Settings requires authorization.</source>
        <translation>Abrir os Ajustes do Corvane exige autorização.</translation>
    </message>
</context>
</TS>
