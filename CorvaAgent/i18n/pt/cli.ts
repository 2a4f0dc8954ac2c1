<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>corva::CommandLine</name>
    <message>
        <source>status: unknown option %1</source>
        <translation>status: opção desconhecida %1</translation>
    </message>
    <message>
        <source>today: unknown option %1</source>
        <translation>today: opção desconhecida %1</translation>
    </message>
    <message>
        <source>today: %1 is not a date of the form YYYY-MM-DD</source>
        <translation>today: %1 não é uma data no formato AAAA-MM-DD</translation>
    </message>
    <message>
        <source>unknown command %1</source>
        <translation>comando desconhecido %1</translation>
    </message>
    <message>
        <source>Usage: corva-agent [COMMAND]

Without a command, starts the Corvane agent in the desktop&apos;s tray. One agent
runs per user session: a second start opens the running agent&apos;s settings
and exits.

Commands:
  status [--json]            what the agent is doing: running or not, paused,
                             window access, server, enrolled as, pending
                             sessions, last upload
  today [--date YYYY-MM-DD]  what was recorded on this computer today (or on
                             that day), per state and per application
  --help                     this text
  --version                  the program&apos;s version

Exit status of status: 0 tracking and uploading normally, 2 the agent is not
running, 3 not enrolled, 4 paused, 5 no window access, 6 uploads failing.
Any command: 1 it failed, 64 a wrong command line.

Neither command changes anything or prints the API key, a token or the
passcode. See corva-agent(1).
</source>
        <translation>Uso: corva-agent [COMANDO]

Sem comando, inicia o agente do Corvane na bandeja da área de trabalho. Roda um
agente por sessão de usuário: um segundo início abre os ajustes do agente em
execução e termina.

Comandos:
  status [--json]            o que o agente está fazendo: em execução ou não,
                             pausado, acesso às janelas, servidor, cadastrado
                             como, sessões pendentes, último envio
  today [--date AAAA-MM-DD]  o que foi gravado neste computador hoje (ou nesse
                             dia), por estado e por aplicativo
  --help                     este texto
  --version                  a versão do programa

Código de saída de status: 0 coletando e enviando normalmente, 2 o agente não
está em execução, 3 não cadastrado, 4 pausado, 5 sem acesso às janelas, 6 envios
falhando. Qualquer comando: 1 falhou, 64 linha de comando errada.

Nenhum dos comandos altera nada nem mostra a chave de API, um token ou a senha.
Veja corva-agent(1).
</translation>
    </message>
    <message>
        <source>today: --date needs a value</source>
        <translation>today: --date precisa de um valor</translation>
    </message>
    <message>
        <source>option %1 needs a value</source>
        <translation>a opção %1 precisa de um valor</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>opção desconhecida %1</translation>
    </message>
</context>
<context>
    <name>corva::Launch</name>
    <message>
        <source>Try corva-agent --help.</source>
        <translation>Experimente corva-agent --help.</translation>
    </message>
    <message>
        <source>corva-agent: no display to show the agent on (neither DISPLAY nor WAYLAND_DISPLAY reaches a display server).</source>
        <translation>corva-agent: não há tela onde mostrar o agente (nem DISPLAY nem WAYLAND_DISPLAY alcançam um servidor gráfico).</translation>
    </message>
    <message>
        <source>Corvane is already running; its settings are opening.</source>
        <translation>O Corvane já está em execução; seus ajustes estão abrindo.</translation>
    </message>
    <message>
        <source>Corvane is already running for this user in another session; its settings cannot be opened from here.</source>
        <translation>O Corvane já está em execução para este usuário em outra sessão; seus ajustes não podem ser abertos daqui.</translation>
    </message>
</context>
<context>
    <name>corva::StatusCommand</name>
    <message>
        <source>Agent</source>
        <translation>Agente</translation>
    </message>
    <message>
        <source>running</source>
        <translation>em execução</translation>
    </message>
    <message>
        <source>not running</source>
        <translation>parado</translation>
    </message>
    <message>
        <source>Tracking</source>
        <translation>Coleta</translation>
    </message>
    <message>
        <source>paused</source>
        <translation>pausada</translation>
    </message>
    <message>
        <source>on</source>
        <translation>ativa</translation>
    </message>
    <message>
        <source>unknown (the agent is not running)</source>
        <translation>desconhecido (o agente não está em execução)</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>sim</translation>
    </message>
    <message>
        <source>yes, through %1</source>
        <translation>sim, por %1</translation>
    </message>
    <message>
        <source>no</source>
        <translation>não</translation>
    </message>
    <message>
        <source>Window access</source>
        <translation>Acesso às janelas</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Servidor</translation>
    </message>
    <message>
        <source>not enrolled</source>
        <translation>não cadastrado</translation>
    </message>
    <message>
        <source>enrolled (name not known yet)</source>
        <translation>cadastrado (nome ainda não conhecido)</translation>
    </message>
    <message>
        <source>Enrolled as</source>
        <translation>Cadastrado como</translation>
    </message>
    <message>
        <source>Pending sessions</source>
        <translation>Sessões pendentes</translation>
    </message>
    <message>
        <source>none yet</source>
        <translation>nenhum ainda</translation>
    </message>
    <message>
        <source>%1, succeeded</source>
        <translation>%1, com sucesso</translation>
    </message>
    <message>
        <source>%1, failed</source>
        <translation>%1, falhou</translation>
    </message>
    <message>
        <source> (last success %1)</source>
        <translation> (último sucesso %1)</translation>
    </message>
    <message>
        <source>Last upload</source>
        <translation>Último envio</translation>
    </message>
    <message>
        <source>Database</source>
        <translation>Banco de dados</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versão</translation>
    </message>
    <message>
        <source>tracking and uploading normally</source>
        <translation>coletando e enviando normalmente</translation>
    </message>
    <message>
        <source>the agent is not running</source>
        <translation>o agente não está em execução</translation>
    </message>
    <message>
        <source>this computer is not enrolled</source>
        <translation>este computador não está cadastrado</translation>
    </message>
    <message>
        <source>tracking is paused</source>
        <translation>a coleta está pausada</translation>
    </message>
    <message>
        <source>no access to windows</source>
        <translation>sem acesso às janelas</translation>
    </message>
    <message>
        <source>uploads are failing</source>
        <translation>os envios estão falhando</translation>
    </message>
    <message>
        <source>sessions cannot be written to the database</source>
        <translation>as sessões não podem ser gravadas no banco de dados</translation>
    </message>
    <message>
        <source>, writes failing</source>
        <translation>, gravação falhando</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>%1 (exit status %2)</source>
        <translation>%1 (código de saída %2)</translation>
    </message>
</context>
<context>
    <name>corva::TodayCommand</name>
    <message>
        <source>1 session</source>
        <translation>1 sessão</translation>
    </message>
    <message>
        <source>%1 sessions</source>
        <translation>%1 sessões</translation>
    </message>
    <message>
        <source>working</source>
        <translation>trabalhando</translation>
    </message>
    <message>
        <source>rendering</source>
        <translation>renderizando</translation>
    </message>
    <message>
        <source>communication</source>
        <translation>comunicação</translation>
    </message>
    <message>
        <source>off task</source>
        <translation>fora da tarefa</translation>
    </message>
    <message>
        <source>idle</source>
        <translation>ocioso</translation>
    </message>
    <message>
        <source>locked</source>
        <translation>bloqueado</translation>
    </message>
    <message>
        <source>Recorded on this computer on %1</source>
        <translation>Gravado neste computador em %1</translation>
    </message>
    <message>
        <source>Nothing recorded: there is no database yet.</source>
        <translation>Nada gravado: ainda não há banco de dados.</translation>
    </message>
    <message>
        <source>Nothing recorded on this day.</source>
        <translation>Nada gravado neste dia.</translation>
    </message>
    <message>
        <source>Total %1 in %2</source>
        <translation>Total %1 em %2</translation>
    </message>
    <message>
        <source>Everything has been uploaded.</source>
        <translation>Tudo foi enviado.</translation>
    </message>
    <message>
        <source>Not uploaded yet: %1, %2</source>
        <translation>Ainda não enviado: %1, %2</translation>
    </message>
    <message>
        <source>By state</source>
        <translation>Por estado</translation>
    </message>
    <message>
        <source>By application</source>
        <translation>Por aplicativo</translation>
    </message>
    <message>
        <source>%1 not uploaded</source>
        <translation>não enviadas: %1</translation>
    </message>
    <message>
        <source>Longest sessions</source>
        <translation>Sessões mais longas</translation>
    </message>
    <message>
        <source>(no title)</source>
        <translation>(sem título)</translation>
    </message>
    <message>
        <source>not uploaded</source>
        <translation>não enviado</translation>
    </message>
</context>
</TS>
