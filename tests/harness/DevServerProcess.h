#pragma once

// The project's development server (tools/devserver) as a child process on 127.0.0.1, for every
// C++ test that talks to a server: its own temporary folder (accounts file and database), a
// free port on the first start, the same port and database when started again after stop() or
// kill(), and blocking requests of the test's own to its API and control endpoints.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace corva::test {

// The one account of the default accounts file, and the organisation's passcode.
inline constexpr char kEmail[] = "ana@example.com";
inline constexpr char kPassword[] = "s3cr%et \"pw\"";
inline constexpr char kEmployee[] = "Ana Lima";
inline constexpr char kPasscode[] = "4321";

// The default accounts file: the account above, cheap key derivation, and the passcode unless
// `withPasscode` is false.
QJsonObject defaultAccounts(bool withPasscode = true);

class DevServerProcess {
  public:
    DevServerProcess() = default;
    ~DevServerProcess();
    DevServerProcess(const DevServerProcess&) = delete;
    DevServerProcess& operator=(const DevServerProcess&) = delete;

    // Starts with the default accounts (see defaultAccounts()), or with the given accounts
    // file; `extra` are more command-line arguments (--cert/--key, --fault). True once the
    // server says where it listens; otherwise error() says why.
    bool start(const QStringList& extra = {}, bool withPasscode = true);
    bool start(const QJsonObject& accounts, const QStringList& extra = {});
    // Without the control endpoints (/_control, /_sessions, /_requests); before start().
    void setControlEndpoints(bool on) { control_ = on; }

    // SIGTERM, then SIGKILL if it lingers.
    void stop();
    // SIGKILL: a server that is gone at once; connections are refused until start().
    void kill();

    bool ok() const { return process_.state() == QProcess::Running && !url_.isEmpty(); }
    QString error() const { return error_; }
    QString url() const { return url_; }
    QString dir() const { return dir_.path(); }
    QString dbPath() const;
    // Everything the server printed so far.
    QByteArray output();

    // One blocking request of the test's own (not the agent's): the HTTP status (-1 without
    // an answer) and the JSON body.
    QPair<int, QJsonObject> call(const QByteArray& method, const QString& path,
                                 const QJsonObject& body = {},
                                 const QList<QPair<QByteArray, QByteArray>>& headers = {});

    bool control(const QJsonObject& o);
    // The sessions the server stored, in its order, and by client_id.
    QJsonArray sessions();
    QHash<qint64, QJsonObject> sessionsByClientId();
    // Requests the server saw, oldest first, optionally only those to one path.
    QJsonArray requests(const QString& target = {});
    // Signs in and enrolls a machine with the test's own requests; the API key.
    QString enroll(const QString& machineUID = QStringLiteral("TEST-MACHINE"));

  private:
    bool launch(const QStringList& extra);
    bool fail(const QString& why);

    QTemporaryDir dir_;
    QProcess process_;
    QByteArray output_;
    QString url_;
    QString error_;
    quint16 port_ = 0;
    bool control_ = true;
    QNetworkAccessManager nam_;
};

}  // namespace corva::test
