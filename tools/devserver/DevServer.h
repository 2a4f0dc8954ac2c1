#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <optional>

#include "DevDatabase.h"
#include "HandleListener.h"
#include "HttpRequest.h"

class QTcpSocket;

namespace corva::devserver {

// What the server should do wrong for one endpoint ("*" for all of them).
struct Fault {
    int status = 0;          // >= 300: answer it without handling; 2xx: handle, then answer it
    int delayMs = 0;         // wait before handling
    bool hang = false;       // never answer
    bool close = false;      // drop the connection instead of answering
    bool malformed = false;  // answer a body that is not JSON
    bool stream = false;     // handle, then answer a chunked body that never ends
    bool unframed = false;   // with stream: no chunks and no length, the body ends at close
    bool stall = false;      // handle, then answer the headers and the body, and then nothing
                             // of the megabyte more the headers announce
    bool upgrade = false;    // answer 308 to the same target on the HTTPS listener
    int splitMs = 0;         // handle, then send the headers at once and the body this much later
    std::optional<QByteArray> body;  // answer this body instead of the real one
    QByteArray location;             // a Location header to send (redirects)
    int times = -1;                  // how many requests it applies to; -1 for all

    static std::optional<Fault> fromJson(const QJsonObject& o);
};

struct ServerOptions {
    QHostAddress listen = QHostAddress::LocalHost;
    quint16 port = 0;
    QString dbPath;
    QString accountsPath;
    QString certPath;
    QString keyPath;
    std::optional<quint16> httpsPort;  // with cert and key: plain HTTP on port, HTTPS on this
    bool control = false;
    // A kept-alive connection without traffic for this long is closed, as a real server's
    // keep-alive time-out does; 0 keeps it until the client closes it.
    int idleCloseMs = 0;
    // A request body announced longer than this is answered 413, as a reverse proxy in front
    // of a real server answers one over its limit (often 1 MiB).
    qint64 maxBodyBytes = 32 * 1024 * 1024;
    QList<QPair<QString, Fault>> faults;
};

// A small HTTP/1.1 server with the four endpoints of the organisation's service, plus a
// control endpoint that lets tests inject faults and read back what was stored.
class DevServer : public QTcpServer {
    Q_OBJECT
  public:
    explicit DevServer(QObject* parent = nullptr);
    bool setUp(const ServerOptions& options, QString* error);
    // The main listener speaks TLS (a certificate and no separate HTTPS port).
    bool tls() const { return !certificate_.isNull() && !options_.httpsPort; }
    // The port of the separate HTTPS listener, 0 when there is none.
    quint16 httpsPort() const;

  protected:
    void incomingConnection(qintptr handle) override;
    void accept(qintptr handle, bool secure);

  private:
    struct Account {
        QString email;
        QByteArray salt;
        QByteArray hash;
        QString employee;
    };
    struct Token {
        QString email;
        QDateTime expires;
    };
    struct Response {
        Response(int s = 200, QByteArray b = {}) : status(s), body(std::move(b)) {}
        int status;
        QByteArray body;
        QByteArray location;
    };

    bool loadAccounts(const QString& path, QString* error);
    void setPasscode(const std::optional<QString>& passcode);
    void onReadyRead(QTcpSocket* socket);
    void serve(QTcpSocket* socket, const HttpRequest& request);
    void finish(QTcpSocket* socket, const HttpRequest& request, std::optional<Fault> fault,
                qint64 startedMs);
    Response route(const HttpRequest& request);
    Response login(const HttpRequest& request);
    Response enroll(const HttpRequest& request);
    Response me(const HttpRequest& request);
    Response ingest(const HttpRequest& request);
    Response control(const HttpRequest& request);
    std::optional<DevDatabase::Machine> authorise(const HttpRequest& request);
    std::optional<Fault> takeFault(const QByteArray& path);
    void record(const HttpRequest& request);
    void refuseTooLarge(QTcpSocket* socket, const HttpRequest& request);
    void send(QTcpSocket* socket, const HttpRequest& request, const Response& response,
              qint64 startedMs, int splitMs = 0);
    void sendEndless(QTcpSocket* socket, const HttpRequest& request, int status, bool chunked,
                     qint64 startedMs);
    void sendStalled(QTcpSocket* socket, const HttpRequest& request, const Response& response,
                     qint64 startedMs);
    static void logLine(const HttpRequest& request, int status, qint64 startedMs);

    ServerOptions options_;
    DevDatabase db_;
    QHash<QString, Account> accounts_;  // by lower-case e-mail
    QHash<QByteArray, Token> tokens_;   // by SHA-256 of the token
    std::optional<QJsonObject> verifier_;
    QString passcodeText_;
    int iterations_ = 100000;         // of the passcode verifier
    int accountIterations_ = 100000;  // of the account passwords
    QHash<QString, Fault> faults_;
    QJsonArray requests_;
    qint64 connections_ = 0;
    QSslCertificate certificate_;
    QSslKey key_;
    QTcpServer* httpsListener_ = nullptr;
};

}  // namespace corva::devserver
