#pragma once

// Runs the real program once, as a user or a script would, and keeps what it printed.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace corva::test {

struct CliRun {
    int code = -1;
    bool crashed = false;
    QString out;
    QString err;
};

inline QString agentProgram() {
    return QStringLiteral(CORVA_BINARY_DIR "/CorvaAgent/shell/corva-agent");
}

inline CliRun runCli(const QStringList& args, const QProcessEnvironment& env,
                     const QString& program = agentProgram(), int timeoutMs = 20000) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessEnvironment(env);
    p.start();
    CliRun r;
    if (!p.waitForStarted(5000)) return r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.code = r.crashed ? -1 : p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace corva::test
