#pragma once

// Starts the project's development server on 127.0.0.1 with a free port, in a temporary
// folder of its own, and talks to its control endpoints.

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace corva::test {

inline constexpr char kEmail[] = "ana@example.com";
inline constexpr char kPassword[] = "s3cr%et \"pw\"";
inline constexpr char kEmployee[] = "Ana Lima";
inline constexpr char kPasscode[] = "4321";

class DevServerProcess {
  public:
    DevServerProcess() = default;
    ~DevServerProcess() { stop(); }
    DevServerProcess(const DevServerProcess&) = delete;
    DevServerProcess& operator=(const DevServerProcess&) = delete;

    // Extra command-line arguments, e.g. --cert/--key or --fault.
    bool start(const QStringList& extra = {}, bool withPasscode = true) {
        QJsonObject accounts{{"accounts", QJsonArray{QJsonObject{{"email", kEmail},
                                                                 {"password", kPassword},
                                                                 {"employee_name", kEmployee}}}},
                             {"pbkdf2_iterations", 1000},
                             {"passcode_iterations", 1000}};
        if (withPasscode) accounts.insert("passcode", kPasscode);
        QFile file(dir_.filePath("accounts.json"));
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(QJsonDocument(accounts).toJson());
        file.close();

        process_.setProgram(QStringLiteral(CORVA_BINARY_DIR "/tools/devserver/corva-devserver"));
        process_.setArguments(QStringList{"--port", "0", "--control", "--accounts", file.fileName(),
                                          "--db", dir_.filePath("server.sqlite")} +
                              extra);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted(5000)) return false;
        while (!output_.contains('\n')) {
            if (!process_.waitForReadyRead(10000)) return false;
            output_ += process_.readAllStandardOutput();
        }
        const QByteArray first = output_.left(output_.indexOf('\n'));
        if (!first.startsWith("listening on ")) return false;
        url_ = QString::fromUtf8(first.mid(13));
        return true;
    }

    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
        output_ += process_.readAllStandardOutput() + process_.readAllStandardError();
    }

    QString url() const { return url_; }
    QString dir() const { return dir_.path(); }

    // Everything the server printed so far.
    QByteArray output() {
        output_ += process_.readAllStandardOutput() + process_.readAllStandardError();
        return output_;
    }

    // One blocking request of the test's own (not the agent's).
    QPair<int, QJsonObject> call(const QByteArray& method, const QString& path,
                                 const QJsonObject& body = {},
                                 const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
        QNetworkRequest request(QUrl(url_ + path));
        request.setRawHeader("Content-Type", "application/json");
        for (const auto& [name, value] : headers) request.setRawHeader(name, value);
        request.setTransferTimeout(10000);
        const QByteArray payload =
            method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
        std::unique_ptr<QNetworkReply> reply(nam_.sendCustomRequest(request, method, payload));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return {status, QJsonDocument::fromJson(reply->readAll()).object()};
    }

    bool control(const QJsonObject& o) { return call("POST", "/_control", o).first == 200; }
    QJsonArray sessions() { return call("GET", "/_sessions").second["sessions"].toArray(); }
    // Requests the server saw, oldest first, optionally only those to one path.
    QJsonArray requests(const QString& target = {}) {
        const QJsonArray all = call("GET", "/_requests").second["requests"].toArray();
        if (target.isEmpty()) return all;
        QJsonArray some;
        for (const QJsonValue& r : all) {
            if (r["target"].toString() == target) some.append(r);
        }
        return some;
    }

    // Signs in and enrolls a machine with the test's own requests; the API key.
    QString enroll(const QString& machineUID = QStringLiteral("TEST-MACHINE")) {
        const auto login =
            call("POST", "/auth/login", {{"email", kEmail}, {"password", kPassword}});
        const QByteArray token = login.second["token"].toString().toUtf8();
        const auto enrolled = call("POST", "/v1/enroll-self",
                                   {{"machine_uid", machineUID}, {"machine_name", "test-pc"}},
                                   {{"X-Auth-Token", token}});
        return enrolled.second["api_key"].toString();
    }

  private:
    QTemporaryDir dir_;
    QProcess process_;
    QByteArray output_;
    QString url_;
    QNetworkAccessManager nam_;
};

// Collects log lines so tests can read them back.
class LogCapture {
  public:
    LogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    static QStringList matching(const QString& prefix) {
        QStringList out;
        for (const QString& l : lines()) {
            if (l.startsWith(prefix)) out.append(l);
        }
        return out;
    }

  private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) {
        lines().append(message);
    }
    QtMessageHandler previous_ = nullptr;
};

}  // namespace corva::test
