#include "DevServerProcess.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <memory>

namespace corva::test {

QJsonObject defaultAccounts(bool withPasscode) {
    QJsonObject accounts{{"accounts", QJsonArray{QJsonObject{{"email", kEmail},
                                                             {"password", kPassword},
                                                             {"employee_name", kEmployee}}}},
                         {"pbkdf2_iterations", 1000},
                         {"passcode_iterations", 1000}};
    if (withPasscode) accounts.insert("passcode", kPasscode);
    return accounts;
}

DevServerProcess::~DevServerProcess() {
    stop();
}

bool DevServerProcess::start(const QStringList& extra, bool withPasscode) {
    return start(defaultAccounts(withPasscode), extra);
}

bool DevServerProcess::start(const QJsonObject& accounts, const QStringList& extra) {
    if (!dir_.isValid()) return fail(QStringLiteral("no temporary folder"));
    QFile file(dir_.filePath(QStringLiteral("accounts.json")));
    if (!file.open(QIODevice::WriteOnly)) return fail(QStringLiteral("cannot write accounts"));
    file.write(QJsonDocument(accounts).toJson());
    file.close();
    QStringList args{QStringLiteral("--port"), QString::number(port_), QStringLiteral("--accounts"),
                     file.fileName(),          QStringLiteral("--db"), dbPath()};
    if (control_) args << QStringLiteral("--control");
    return launch(args + extra);
}

bool DevServerProcess::launch(const QStringList& args) {
    stop();
    url_.clear();
    process_.setProgram(QStringLiteral(CORVA_BINARY_DIR "/tools/devserver/corva-devserver"));
    process_.setArguments(args);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (!process_.waitForStarted(5000)) return fail(QStringLiteral("did not start"));
    QByteArray out;
    while (!out.contains('\n')) {
        if (!process_.waitForReadyRead(10000))
            return fail(QStringLiteral("no first line: ") + QString::fromUtf8(out));
        out += process_.readAllStandardOutput();
    }
    output_ += out;
    const QByteArray first = out.left(out.indexOf('\n'));
    static constexpr char kPrefix[] = "listening on ";
    if (!first.startsWith(kPrefix)) return fail(QString::fromUtf8(first));
    url_ = QString::fromUtf8(first.mid(sizeof(kPrefix) - 1));
    port_ = quint16(url_.section(u':', -1).toUInt());
    return true;
}

bool DevServerProcess::fail(const QString& why) {
    error_ = QStringLiteral("corva-devserver: ") + why;
    return false;
}

void DevServerProcess::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
    output();
}

void DevServerProcess::kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
    output();
}

QString DevServerProcess::dbPath() const {
    return dir_.filePath(QStringLiteral("server.sqlite"));
}

QByteArray DevServerProcess::output() {
    output_ += process_.readAllStandardOutput() + process_.readAllStandardError();
    return output_;
}

QPair<int, QJsonObject> DevServerProcess::call(
    const QByteArray& method, const QString& path, const QJsonObject& body,
    const QList<QPair<QByteArray, QByteArray>>& headers) {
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
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return {status.isValid() ? status.toInt() : -1,
            QJsonDocument::fromJson(reply->readAll()).object()};
}

bool DevServerProcess::control(const QJsonObject& o) {
    return call("POST", QStringLiteral("/_control"), o).first == 200;
}

QJsonArray DevServerProcess::sessions() {
    return call("GET", QStringLiteral("/_sessions")).second["sessions"].toArray();
}

QHash<qint64, QJsonObject> DevServerProcess::sessionsByClientId() {
    QHash<qint64, QJsonObject> out;
    for (const QJsonValue& v : sessions()) {
        out.insert(qint64(v["client_id"].toDouble()), v.toObject());
    }
    return out;
}

QJsonArray DevServerProcess::requests(const QString& target) {
    const QJsonArray all = call("GET", QStringLiteral("/_requests")).second["requests"].toArray();
    if (target.isEmpty()) return all;
    QJsonArray some;
    for (const QJsonValue& r : all) {
        if (r["target"].toString() == target) some.append(r);
    }
    return some;
}

QString DevServerProcess::enroll(const QString& machineUID) {
    const auto login =
        call("POST", QStringLiteral("/auth/login"), {{"email", kEmail}, {"password", kPassword}});
    const QByteArray token = login.second["token"].toString().toUtf8();
    const auto enrolled =
        call("POST", QStringLiteral("/v1/enroll-self"),
             {{"machine_uid", machineUID}, {"machine_name", "test-pc"}}, {{"X-Auth-Token", token}});
    return enrolled.second["api_key"].toString();
}

}  // namespace corva::test
