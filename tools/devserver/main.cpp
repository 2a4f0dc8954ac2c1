// corva-devserver: a development stand-in for the organisation's server. Not for production.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "DevServer.h"

using corva::devserver::DevServer;
using corva::devserver::Fault;
using corva::devserver::ServerOptions;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corva-devserver"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Development server for CorvaAgent"));
    cli.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address to listen on (127.0.0.1)."),
                                    QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port, 0 for a free one (0)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("SQLite file for machines and sessions."),
                                QStringLiteral("path"));
    const QCommandLineOption accounts(QStringLiteral("accounts"),
                                      QStringLiteral("JSON file with accounts and passcode."),
                                      QStringLiteral("path"));
    const QCommandLineOption cert(QStringLiteral("cert"),
                                  QStringLiteral("PEM certificate: serve HTTPS."),
                                  QStringLiteral("path"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("PEM private key."),
                                 QStringLiteral("path"));
    const QCommandLineOption httpsPort(
        QStringLiteral("https-port"),
        QStringLiteral("With --cert/--key: serve plain HTTP on --port and HTTPS on this port "
                       "(0 for a free one)."),
        QStringLiteral("port"));
    const QCommandLineOption control(QStringLiteral("control"),
                                     QStringLiteral("Enable /_control, /_sessions, /_requests."));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Fault at start: ENDPOINT=JSON, e.g. "
                                                  "'/v1/ingest={\"status\":500}'."),
                                   QStringLiteral("ENDPOINT=JSON"));
    const QCommandLineOption idleClose(
        QStringLiteral("idle-close"),
        QStringLiteral("Close a kept-alive connection after this many seconds without traffic "
                       "(0, the default: keep it)."),
        QStringLiteral("seconds"), QStringLiteral("0"));
    const QCommandLineOption maxBody(
        QStringLiteral("max-body"),
        QStringLiteral("Answer 413 to a request body longer than this many bytes, as a reverse "
                       "proxy does (33554432)."),
        QStringLiteral("bytes"), QStringLiteral("33554432"));
    cli.addOptions(
        {listen, port, db, accounts, cert, key, httpsPort, control, fault, idleClose, maxBody});
    cli.process(app);

    ServerOptions options;
    if (!options.listen.setAddress(cli.value(listen))) {
        std::fputs("corva-devserver: bad --listen address\n", stderr);
        return 2;
    }
    bool ok = false;
    const uint p = cli.value(port).toUInt(&ok);
    if (!ok || p > 65535) {
        std::fputs("corva-devserver: bad --port\n", stderr);
        return 2;
    }
    options.port = quint16(p);
    options.dbPath = cli.value(db);
    options.accountsPath = cli.value(accounts);
    options.certPath = cli.value(cert);
    options.keyPath = cli.value(key);
    options.control = cli.isSet(control);
    const double idleS = cli.value(idleClose).toDouble(&ok);
    if (!ok || !(idleS >= 0) || idleS > 86400) {
        std::fputs("corva-devserver: bad --idle-close\n", stderr);
        return 2;
    }
    options.idleCloseMs = int(idleS * 1000);
    options.maxBodyBytes = cli.value(maxBody).toLongLong(&ok);
    if (!ok || options.maxBodyBytes < 0) {
        std::fputs("corva-devserver: bad --max-body\n", stderr);
        return 2;
    }
    if (cli.isSet(httpsPort)) {
        const uint hp = cli.value(httpsPort).toUInt(&ok);
        if (!ok || hp > 65535) {
            std::fputs("corva-devserver: bad --https-port\n", stderr);
            return 2;
        }
        options.httpsPort = quint16(hp);
    }
    if (options.certPath.isEmpty() != options.keyPath.isEmpty()) {
        std::fputs("corva-devserver: --cert and --key go together\n", stderr);
        return 2;
    }
    for (const QString& given : cli.values(fault)) {
        const qsizetype eq = given.indexOf(u'=');
        const QJsonDocument doc = QJsonDocument::fromJson(given.mid(eq + 1).toUtf8());
        const auto f = eq > 0 && doc.isObject() ? Fault::fromJson(doc.object()) : std::nullopt;
        if (!f) {
            std::fputs("corva-devserver: bad --fault\n", stderr);
            return 2;
        }
        options.faults.append({given.left(eq), *f});
    }

    DevServer server;
    QString error;
    if (!server.setUp(options, &error)) {
        std::fputs(("corva-devserver: " + error + '\n').toUtf8().constData(), stderr);
        return 1;
    }
    const QString host = server.serverAddress().protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + server.serverAddress().toString() + u']'
                             : server.serverAddress().toString();
    const QString line =
        QStringLiteral("listening on %1://%2:%3\n")
            .arg(server.tls() ? QStringLiteral("https") : QStringLiteral("http"), host)
            .arg(server.serverPort());
    std::fputs(line.toUtf8().constData(), stdout);
    if (server.httpsPort()) {
        std::fputs(QStringLiteral("listening on https://%1:%2\n")
                       .arg(host)
                       .arg(server.httpsPort())
                       .toUtf8()
                       .constData(),
                   stdout);
    }
    std::fflush(stdout);
    return app.exec();
}
