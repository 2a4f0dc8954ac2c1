#pragma once
// The project's development server as a child process on 127.0.0.1, for the shell's tests.

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace corva::test {

class DevServerProcess {
  public:
    // `accounts` is the JSON of the accounts file.
    explicit DevServerProcess(const QJsonObject& accounts) {
        if (!dir_.isValid()) return;
        QFile f(dir_.filePath(QStringLiteral("accounts.json")));
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write(QJsonDocument(accounts).toJson());
        f.close();
        proc_.setProgram(QStringLiteral(CORVA_BINARY_DIR "/tools/devserver/corva-devserver"));
        proc_.setArguments({QStringLiteral("--control"), QStringLiteral("--accounts"), f.fileName(),
                            QStringLiteral("--db"),
                            dir_.filePath(QStringLiteral("server.sqlite"))});
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        proc_.start();
        if (!proc_.waitForStarted(5000)) return;
        QByteArray out;
        static const QRegularExpression re(
            QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
        for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
            proc_.waitForReadyRead(100);
            out += proc_.readAllStandardOutput();
        }
        const auto m = re.match(QString::fromUtf8(out));
        if (m.hasMatch()) url_ = m.captured(1);
    }
    ~DevServerProcess() {
        proc_.terminate();
        if (!proc_.waitForFinished(3000)) proc_.kill();
        proc_.waitForFinished(1000);
    }

    bool ok() const { return !url_.isEmpty(); }
    QString url() const { return url_; }

    // One request to the server; the status, the body in *body.
    int request(const QByteArray& method, const QString& path, const QJsonObject& json = {},
                QByteArray* body = nullptr, const QByteArray& apiKey = {}) {
        QNetworkRequest req(QUrl(url_ + path));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!apiKey.isEmpty()) req.setRawHeader("Authorization", "Bearer " + apiKey);
        req.setTransferTimeout(10000);
        QNetworkReply* r = nam_.sendCustomRequest(
            req, method, method == "GET" ? QByteArray() : QJsonDocument(json).toJson());
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (body) *body = r->readAll();
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r->deleteLater();
        return status;
    }
    int control(const QJsonObject& o) { return request("POST", QStringLiteral("/_control"), o); }

  private:
    QTemporaryDir dir_;
    QProcess proc_;
    QString url_;
    QNetworkAccessManager nam_;
};

}  // namespace corva::test
