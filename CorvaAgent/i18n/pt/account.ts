<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>AppModel</name>
    <message>
        <source>Invalid address.</source>
        <translation>Endereço inválido.</translation>
    </message>
    <message>
        <source>Incorrect e-mail or password.</source>
        <translation>E-mail ou senha incorretos.</translation>
    </message>
    <message>
        <source>Failed to enroll this computer.</source>
        <translation>Falha ao cadastrar este computador.</translation>
    </message>
</context>
</TS>
