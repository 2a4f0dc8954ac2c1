#include "DevServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTimer>
#include <cstdio>

namespace corva::devserver {

namespace {

constexpr int kTokenSeconds = 300;
constexpr int kMaxRecorded = 500;
constexpr int kLingerMs = 2000;  // quiet time that ends the reading of a refused body

QElapsedTimer& clock() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

QByteArray randomBytes(int n) {
    QByteArray out(n, Qt::Uninitialized);
    QRandomGenerator::system()->generate(out.begin(), out.end());
    return out;
}

QByteArray randomToken() {
    return randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QByteArray pbkdf2(const QString& secret, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret.toUtf8(), salt,
                                              iterations, 32);
}

bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char acc = 0;
    for (qsizetype i = 0; i < a.size(); ++i) acc |= uchar(a[i]) ^ uchar(b[i]);
    return acc == 0;
}

QByteArray json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray error(const char* code) {
    return json({{"error", QString::fromLatin1(code)}});
}

std::optional<QJsonObject> parseObject(const QByteArray& body) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

bool isInteger(const QJsonValue& v) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    return d == double(qint64(d));
}

// One uploaded session must carry the twelve members with their types.
bool validSession(const QJsonValue& value) {
    if (!value.isObject()) return false;
    const QJsonObject s = value.toObject();
    for (const char* key : {"client_id", "samples"}) {
        if (!isInteger(s[QLatin1String(key)])) return false;
    }
    for (const char* key : {"start", "end", "avg_cpu", "max_cpu", "idle_at_end"}) {
        if (!s[QLatin1String(key)].isDouble()) return false;
    }
    for (const char* key : {"bundle_id", "app_name", "window_title", "category", "state"}) {
        if (!s[QLatin1String(key)].isString()) return false;
    }
    return true;
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

}  // namespace

std::optional<Fault> Fault::fromJson(const QJsonObject& o) {
    Fault f;
    f.status = o["status"].toInt(0);
    f.delayMs = o["delay_ms"].toInt(0);
    f.hang = o["hang"].toBool(false);
    f.close = o["close"].toBool(false);
    f.malformed = o["malformed"].toBool(false);
    f.stream = o["stream"].toBool(false);
    f.stall = o["stall"].toBool(false);
    f.unframed = o["unframed"].toBool(false);
    f.upgrade = o["upgrade"].toBool(false);
    f.splitMs = o["split_ms"].toInt(0);
    f.times = o["times"].toInt(-1);
    f.location = o["location"].toString().toUtf8();
    if (f.location.contains('\r') || f.location.contains('\n')) return std::nullopt;
    if (o.contains("body")) {
        const QJsonValue b = o["body"];
        f.body = b.isString()
                     ? b.toString().toUtf8()
                     : QJsonDocument::fromVariant(b.toVariant()).toJson(QJsonDocument::Compact);
    }
    if (f.status < 0 || f.status > 999 || f.delayMs < 0 || f.splitMs < 0) return std::nullopt;
    return f;
}

DevServer::DevServer(QObject* parent) : QTcpServer(parent) {}

bool DevServer::setUp(const ServerOptions& options, QString* error) {
    options_ = options;
    for (const auto& [endpoint, fault] : options.faults) faults_.insert(endpoint, fault);
    if (!options.accountsPath.isEmpty() && !loadAccounts(options.accountsPath, error)) {
        return false;
    }
    QString dbPath = options.dbPath.isEmpty() ? QStringLiteral(":memory:") : options.dbPath;
    if (!db_.open(dbPath, error)) return false;
    if (!options.certPath.isEmpty()) {
        QFile cert(options.certPath), key(options.keyPath);
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the certificate or the key");
            return false;
        }
        certificate_ = QSslCertificate(&cert, QSsl::Pem);
        key_ = QSslKey(&key, QSsl::Rsa, QSsl::Pem);
        if (key_.isNull()) {
            key.seek(0);
            key_ = QSslKey(&key, QSsl::Ec, QSsl::Pem);
        }
        if (certificate_.isNull() || key_.isNull()) {
            *error = QStringLiteral("the certificate or the key does not parse");
            return false;
        }
    }
    if (options.httpsPort && certificate_.isNull()) {
        *error = QStringLiteral("an HTTPS port needs a certificate and a key");
        return false;
    }
    if (!listen(options.listen, options.port)) {
        *error = errorString();
        return false;
    }
    if (options.httpsPort) {
        httpsListener_ = new HandleListener([this](qintptr h) { accept(h, true); }, this);
        if (!httpsListener_->listen(options.listen, *options.httpsPort)) {
            *error = httpsListener_->errorString();
            return false;
        }
    }
    return true;
}

quint16 DevServer::httpsPort() const {
    return httpsListener_ ? httpsListener_->serverPort() : 0;
}

bool DevServer::loadAccounts(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return false;
    }
    const auto root = parseObject(file.readAll());
    if (!root) {
        *error = path + QStringLiteral(" is not a JSON object");
        return false;
    }
    const int accountIterations = (*root)["pbkdf2_iterations"].toInt(100000);
    iterations_ = (*root)["passcode_iterations"].toInt(100000);
    if (accountIterations < 1 || iterations_ < 1) {
        *error = QStringLiteral("iteration counts must be positive");
        return false;
    }
    for (const QJsonValue& v : (*root)["accounts"].toArray()) {
        const QJsonObject a = v.toObject();
        Account account;
        account.email = a["email"].toString();
        account.employee = a["employee_name"].toString();
        account.salt = randomBytes(16);
        account.hash = pbkdf2(a["password"].toString(), account.salt, accountIterations);
        if (account.email.isEmpty()) continue;
        accounts_.insert(account.email.toLower(), account);
    }
    const QJsonValue passcode = (*root)["passcode"];
    setPasscode(passcode.isString() ? std::optional(passcode.toString()) : std::nullopt);
    accountIterations_ = accountIterations;
    return true;
}

void DevServer::setPasscode(const std::optional<QString>& passcode) {
    if (!passcode) {
        verifier_.reset();
        return;
    }
    passcodeText_ = *passcode;
    const QByteArray salt = randomBytes(16);
    verifier_ =
        QJsonObject{{"salt", QString::fromLatin1(salt.toBase64())},
                    {"hash", QString::fromLatin1(pbkdf2(*passcode, salt, iterations_).toBase64())},
                    {"iterations", iterations_}};
}

void DevServer::incomingConnection(qintptr handle) {
    accept(handle, tls());
}

void DevServer::accept(qintptr handle, bool secure) {
    QTcpSocket* socket = nullptr;
    if (secure) {
        auto* ssl = new QSslSocket(this);
        if (!ssl->setSocketDescriptor(handle)) {
            delete ssl;
            return;
        }
        ssl->setLocalCertificate(certificate_);
        ssl->setPrivateKey(key_);
        ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(ssl, &QSslSocket::sslErrors, ssl, [ssl] { ssl->abort(); });
        ssl->startServerEncryption();
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
    }
    auto* parser = new HttpParser(options_.maxBodyBytes);
    socket->setProperty("busy", false);
    socket->setProperty("connection", ++connections_);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, [parser] { delete parser; });
    QTimer* idle = nullptr;
    if (options_.idleCloseMs > 0) {
        idle = new QTimer(socket);
        idle->setObjectName(QStringLiteral("idleClose"));
        idle->setSingleShot(true);
        idle->setInterval(options_.idleCloseMs);
        connect(idle, &QTimer::timeout, socket, [socket, idle] {
            // A request still being answered is not idle.
            if (socket->property("busy").toBool()) {
                idle->start();
                return;
            }
            socket->disconnectFromHost();
        });
        idle->start();
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, parser, idle] {
        if (idle) idle->start();
        if (auto* linger = socket->findChild<QTimer*>(QStringLiteral("linger"))) {
            socket->skip(socket->bytesAvailable());  // the rest of a refused body
            linger->start();
            return;
        }
        parser->feed(socket->readAll());
        onReadyRead(socket);
    });
    socket->setProperty("parser", QVariant::fromValue(static_cast<void*>(parser)));
}

void DevServer::onReadyRead(QTcpSocket* socket) {
    auto* parser = static_cast<HttpParser*>(socket->property("parser").value<void*>());
    while (socket->state() == QAbstractSocket::ConnectedState &&
           !socket->property("busy").toBool()) {
        HttpRequest request;
        const HttpParser::Result r = parser->next(request);
        request.secure = qobject_cast<QSslSocket*>(socket) != nullptr;
        request.connection = socket->property("connection").toLongLong();
        if (r == HttpParser::Result::needMore) return;
        if (r != HttpParser::Result::request) {
            HttpRequest bad;
            bad.method = "?";
            bad.target = "?";
            bad.version = "HTTP/1.1";
            bad.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
            if (r == HttpParser::Result::tooLarge) {
                refuseTooLarge(socket, bad);
                return;
            }
            send(socket, bad, {400, error("bad_request")}, clock().elapsed());
            return;
        }
        serve(socket, request);
    }
}

// As a reverse proxy does with a request over its limit: the answer goes out at once, and
// what the client still sends is read and dropped until it has been quiet for a while, then
// the connection is closed. Closing with unread bytes would reset the connection, and the
// client would lose the answer.
void DevServer::refuseTooLarge(QTcpSocket* socket, const HttpRequest& request) {
    socket->setProperty("busy", true);  // no further request on this connection
    auto* linger = new QTimer(socket);
    linger->setObjectName(QStringLiteral("linger"));
    linger->setSingleShot(true);
    linger->setInterval(kLingerMs);
    connect(linger, &QTimer::timeout, socket, &QAbstractSocket::disconnectFromHost);
    const QByteArray body = error("too_large");
    socket->write("HTTP/1.1 413 " + QByteArray(reason(413)) +
                  "\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    logLine(request, 413, clock().elapsed());
    socket->skip(socket->bytesAvailable());
    linger->start();
}

void DevServer::serve(QTcpSocket* socket, const HttpRequest& request) {
    const qint64 started = clock().elapsed();
    record(request);
    std::optional<Fault> fault;
    if (!request.path().startsWith("/_")) fault = takeFault(request.path());
    if (fault && fault->close) {
        logLine(request, 0, started);
        socket->abort();
        return;
    }
    if (fault && fault->hang) {
        logLine(request, 0, started);
        socket->setProperty("busy", true);  // answer nothing, read nothing more
        return;
    }
    if (fault && fault->delayMs > 0) {
        socket->setProperty("busy", true);
        QTimer::singleShot(fault->delayMs, socket, [this, socket, request, fault, started] {
            // The answer itself keeps the connection busy when it must (endless, stalled, split).
            socket->setProperty("busy", false);
            finish(socket, request, fault, started);
            onReadyRead(socket);
        });
        return;
    }
    finish(socket, request, fault, started);
}

void DevServer::finish(QTcpSocket* socket, const HttpRequest& request, std::optional<Fault> fault,
                       qint64 startedMs) {
    Response response;
    if (fault && fault->upgrade && httpsListener_) {
        response = {308, {}};
        response.location = "https://" + options_.listen.toString().toUtf8() + ':' +
                            QByteArray::number(httpsPort()) + request.target;
        send(socket, request, response, startedMs);
        return;
    }
    if (fault && fault->status >= 300) {
        response = {fault->status, error("injected")};
    } else {
        response = route(request);
        if (fault && fault->status > 0) response.status = fault->status;
    }
    if (fault && fault->stream) {
        sendEndless(socket, request, response.status, !fault->unframed, startedMs);
        return;
    }
    if (fault && fault->malformed) response.body = "{\"truncated\": [1, 2";
    if (fault && fault->body) response.body = *fault->body;
    if (fault) response.location = fault->location;
    if (fault && fault->stall) {
        sendStalled(socket, request, response, startedMs);
        return;
    }
    send(socket, request, response, startedMs, fault ? fault->splitMs : 0);
}

std::optional<Fault> DevServer::takeFault(const QByteArray& path) {
    for (const QString& key : {QString::fromUtf8(path), QStringLiteral("*")}) {
        auto it = faults_.find(key);
        if (it == faults_.end()) continue;
        Fault f = *it;
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return f;
    }
    return std::nullopt;
}

void DevServer::record(const HttpRequest& request) {
    if (!options_.control || request.path().startsWith("/_")) return;
    QJsonObject headers;
    QJsonArray names;
    for (const auto& [name, value] : request.headers) {
        headers.insert(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
        names.append(QString::fromLatin1(name));
    }
    requests_.append(QJsonValue(QJsonObject{{"method", QString::fromLatin1(request.method)},
                                            {"target", QString::fromUtf8(request.target)},
                                            {"headers", headers},
                                            {"header_names", names},
                                            {"body", QString::fromUtf8(request.body)},
                                            {"tls", request.secure},
                                            {"connection", request.connection}}));
    while (requests_.size() > kMaxRecorded) requests_.removeFirst();
}

DevServer::Response DevServer::route(const HttpRequest& request) {
    const QByteArray path = request.path();
    struct Route {
        const char* path;
        const char* method;
        Response (DevServer::*handler)(const HttpRequest&);
    };
    static const Route routes[] = {{"/auth/login", "POST", &DevServer::login},
                                   {"/v1/enroll-self", "POST", &DevServer::enroll},
                                   {"/v1/me", "GET", &DevServer::me},
                                   {"/v1/ingest", "POST", &DevServer::ingest}};
    for (const Route& r : routes) {
        if (path != r.path) continue;
        if (request.method != r.method) return {405, error("method_not_allowed")};
        return (this->*r.handler)(request);
    }
    if (options_.control) {
        if (path == "/_control" && request.method == "POST") return control(request);
        if (path == "/_sessions" && request.method == "GET") {
            return {200, json({{"sessions", db_.sessions()}})};
        }
        if (path == "/_requests" && request.method == "GET") {
            return {200, json({{"requests", requests_}})};
        }
    }
    return {404, error("not_found")};
}

DevServer::Response DevServer::login(const HttpRequest& request) {
    const auto body = parseObject(request.body);
    if (!body || !(*body)["email"].isString() || !(*body)["password"].isString()) {
        return {400, error("bad_request")};
    }
    const auto it = accounts_.constFind((*body)["email"].toString().toLower());
    // Derive even for an unknown address so both cases take the same time.
    const QByteArray salt = it != accounts_.cend() ? it->salt : QByteArray(16, '\0');
    const QByteArray derived = pbkdf2((*body)["password"].toString(), salt, accountIterations_);
    if (it == accounts_.cend() || !sameBytes(derived, it->hash)) {
        return {401, error("invalid_credentials")};
    }
    const QByteArray token = randomToken();
    tokens_.insert(sha256(token),
                   {it->email, QDateTime::currentDateTimeUtc().addSecs(kTokenSeconds)});
    return {200, json({{"token", QString::fromLatin1(token)}, {"expires_in", kTokenSeconds}})};
}

DevServer::Response DevServer::enroll(const HttpRequest& request) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto it = tokens_.begin(); it != tokens_.end();) {
        it = it->expires < now ? tokens_.erase(it) : std::next(it);
    }
    const auto token = tokens_.constFind(sha256(request.header("X-Auth-Token")));
    if (token == tokens_.cend()) return {401, error("invalid_token")};
    const auto body = parseObject(request.body);
    if (!body || !(*body)["machine_uid"].isString() || !(*body)["machine_name"].isString() ||
        (*body)["machine_uid"].toString().isEmpty()) {
        return {400, error("bad_request")};
    }
    const QByteArray key = "ck_" + randomToken();
    const DevDatabase::Machine machine{(*body)["machine_uid"].toString(),
                                       (*body)["machine_name"].toString(), token->email};
    if (!db_.enroll(machine, sha256(key))) return {500, error("database")};
    return {200, json({{"api_key", QString::fromLatin1(key)}, {"machine_uid", machine.uid}})};
}

std::optional<DevDatabase::Machine> DevServer::authorise(const HttpRequest& request) {
    const QByteArray auth = request.header("Authorization");
    if (!auth.startsWith("Bearer ") || auth.size() <= 7) return std::nullopt;
    return db_.machineForKey(sha256(auth.mid(7)));
}

DevServer::Response DevServer::me(const HttpRequest& request) {
    const auto machine = authorise(request);
    if (!machine) return {401, error("invalid_key")};
    QJsonObject out{{"employee_name", accounts_.value(machine->email.toLower()).employee},
                    {"machine_name", machine->name}};
    if (verifier_) out.insert("passcode", *verifier_);
    return {200, json(out)};
}

DevServer::Response DevServer::ingest(const HttpRequest& request) {
    const auto machine = authorise(request);
    if (!machine) return {401, error("invalid_key")};
    const auto body = parseObject(request.body);
    if (!body || !(*body)["sessions"].isArray()) return {400, error("bad_document")};
    const QJsonArray sessions = (*body)["sessions"].toArray();
    for (const QJsonValue& s : sessions) {
        if (!validSession(s)) return {400, error("bad_session")};
    }
    if (!db_.ingest(machine->uid, sessions)) return {500, error("database")};
    return {200, json({{"accepted", sessions.size()}})};
}

DevServer::Response DevServer::control(const HttpRequest& request) {
    const auto body = parseObject(request.body);
    if (!body) return {400, error("bad_request")};
    if (body->isEmpty()) {
        faults_.clear();
        return {200, json({{"ok", true}})};
    }
    if (body->contains("passcode_iterations")) {
        const int n = (*body)["passcode_iterations"].toInt(0);
        if (n < 1) return {400, error("bad_iterations")};
        iterations_ = n;
        if (verifier_) setPasscode(passcodeText_);
    }
    if (body->contains("passcode")) {
        const QJsonValue p = (*body)["passcode"];
        setPasscode(p.isString() ? std::optional(p.toString()) : std::nullopt);
    }
    if ((*body)["reset_requests"].toBool()) requests_ = QJsonArray();
    static const char* faultKeys[] = {"endpoint",  "status",  "delay_ms", "hang",     "close",
                                      "malformed", "body",    "times",    "location", "stream",
                                      "stall",     "upgrade", "split_ms"};
    bool touchesFaults = false;
    for (const char* k : faultKeys) touchesFaults |= body->contains(QLatin1String(k));
    if (touchesFaults) {
        const QString endpoint = (*body)["endpoint"].toString(QStringLiteral("*"));
        QJsonObject rest = *body;
        rest.remove("endpoint");
        const auto fault = Fault::fromJson(rest);
        if (!fault) return {400, error("bad_fault")};
        const bool none = fault->status == 0 && fault->delayMs == 0 && !fault->hang &&
                          !fault->close && !fault->malformed && !fault->stream && !fault->stall &&
                          !fault->upgrade && !fault->body && fault->location.isEmpty();
        if (none) {
            faults_.remove(endpoint);
        } else {
            faults_.insert(endpoint, *fault);
        }
    }
    return {200, json({{"ok", true}})};
}

void DevServer::send(QTcpSocket* socket, const HttpRequest& request, const Response& response,
                     qint64 startedMs, int splitMs) {
    const bool keep = request.keepAlive();
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    head += "Content-Type: application/json\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (!response.location.isEmpty()) head += "Location: " + response.location + "\r\n";
    head += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    logLine(request, response.status, startedMs);
    const auto done = [socket, keep] {
        if (!keep) {
            socket->disconnectFromHost();
        } else if (auto* idle = socket->findChild<QTimer*>(QStringLiteral("idleClose"))) {
            idle->start();  // the idle time counts from the answer
        }
    };
    if (splitMs <= 0) {
        socket->write(head + response.body);
        done();
        return;
    }
    // As an application server behind a proxy may answer: the headers, then the body in a
    // write of its own. The next request on this connection waits for the body.
    socket->write(head);
    socket->flush();
    socket->setProperty("busy", true);
    QTimer::singleShot(splitMs, socket, [this, socket, body = response.body, done] {
        socket->write(body);
        socket->setProperty("busy", false);
        done();
        onReadyRead(socket);
    });
}

void DevServer::sendStalled(QTcpSocket* socket, const HttpRequest& request,
                            const Response& response, qint64 startedMs) {
    // Nothing more is read from or written to this connection; it ends when the peer closes it.
    socket->setProperty("busy", true);
    socket->write(
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) +
        "\r\nContent-Type: application/json\r\nContent-Length: " +
        QByteArray::number(response.body.size() + 1024 * 1024) + "\r\n\r\n" + response.body);
    logLine(request, response.status, startedMs);
}

void DevServer::sendEndless(QTcpSocket* socket, const HttpRequest& request, int status,
                            bool chunked, qint64 startedMs) {
    // Nothing more is read from this connection; it ends when the peer closes it.
    socket->setProperty("busy", true);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) +
                  "\r\nContent-Type: application/json\r\n" +
                  (chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Connection: close\r\n\r\n"));
    logLine(request, status, startedMs);
    const auto frame = [chunked](const QByteArray& text) {
        return chunked ? QByteArray::number(text.size(), 16) + "\r\n" + text + "\r\n" : text;
    };
    const QByteArray first = frame("{\"accepted\":1" + QByteArray(16 * 1024 - 13, ' '));
    const QByteArray filler = frame(QByteArray(16 * 1024, ' '));
    socket->write(first);
    // At most a chunk a millisecond and only as fast as the peer reads: a fast network's
    // pace, with the server's memory flat.
    auto* pump = new QTimer(socket);
    pump->setInterval(1);
    connect(pump, &QTimer::timeout, socket, [socket, filler] {
        if (socket->state() == QAbstractSocket::ConnectedState &&
            socket->bytesToWrite() < 256 * 1024) {
            socket->write(filler);
        }
    });
    pump->start();
}

void DevServer::logLine(const HttpRequest& request, int status, qint64 startedMs) {
    // Method and path only: the query, the headers and the body may carry secrets.
    const QByteArray line = request.method + ' ' + request.path() + ' ' +
                            (status ? QByteArray::number(status) : QByteArray("-")) + ' ' +
                            QByteArray::number(clock().elapsed() - startedMs) + "ms\n";
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
}

}  // namespace corva::devserver
