#pragma once

// What the end-to-end tests share beyond the harness (the development server, the private
// home): the agent as a process, a real sign-in through the agent's own model, and a read-only
// look into a SQLite file. Everything talks to 127.0.0.1 only.

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <optional>
#include <utility>

#include "DevServerProcess.h"
#include "TempHome.h"
#include "model/AppModel.h"

namespace corva::e2e {

using test::kEmail;
using test::kPasscode;
using test::kPassword;

// Waits in the event loop until `done()` holds or `ms` pass; returns done().
template <typename F>
bool waitFor(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// One HTTP exchange with a time-out; no value when there was no HTTP answer.
inline std::optional<QByteArray> http(const QString& method, const QString& url,
                                      const QByteArray& body = {}, int* status = nullptr) {
    static QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(10000);
    QNetworkReply* reply = nam.sendCustomRequest(request, method.toLatin1(), body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status) *status = code.isValid() ? code.toInt() : -1;
    if (!code.isValid()) return std::nullopt;
    return reply->readAll();
}

// Signs the agent in through its own model, as the settings popover does, writing config.json
// in `configDir`. True when the server enrolled the computer.
inline bool signIn(const QString& configDir, const QString& server) {
    AppModel model(configDir);
    model.load();
    std::optional<bool> result;
    model.loginAndEnroll(server, QString::fromLatin1(kEmail), QString::fromLatin1(kPassword),
                         [&result](bool ok, std::optional<QString>) { result = ok; });
    waitFor([&] { return result.has_value(); }, 20000);
    // Let the identity refresh that follows a sign-in store the verifier too.
    waitFor([&] { return model.hasPasscode(); }, 5000);
    return result.value_or(false) && model.configured();
}

// The environment of the agent in a private home: the home's folders, English, the X
// platform and the software scene graph.
inline QProcessEnvironment agentEnvironment(const test::TempHome& home, QProcessEnvironment env) {
    env = home.apply(std::move(env));
    env.insert("LANGUAGE", "en");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_QUICK_BACKEND", "software");
    return env;
}

// The real agent program, its standard error kept for the test to read.
class Agent {
  public:
    ~Agent() { kill(); }
    bool start(const QProcessEnvironment& env) {
        err_.clear();
        process_.setProgram(QStringLiteral(CORVA_BINARY_DIR "/CorvaAgent/shell/corva-agent"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        return process_.waitForStarted(5000);
    }
    bool running() const { return process_.state() == QProcess::Running; }
    QString errors() {
        err_ += QString::fromUtf8(process_.readAllStandardError());
        process_.readAllStandardOutput();
        return err_;
    }
    bool waitForError(const QString& text, int ms) {
        return waitFor([&] { return errors().contains(text); }, ms);
    }
    // SIGKILL: nothing of the agent runs after it, not even the final write.
    void kill() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
        errors();
    }

  private:
    QProcess process_;
    QString err_;
};

// A second, read-only look at a SQLite file while (or after) the agent writes it.
class Db {
  public:
    explicit Db(const QString& path) {
        sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Db() { sqlite3_close(db_); }
    QList<QVariantList> rows(const char* sql) {
        QList<QVariantList> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                switch (sqlite3_column_type(st, i)) {
                    case SQLITE_INTEGER:
                        row << qint64(sqlite3_column_int64(st, i));
                        break;
                    case SQLITE_FLOAT:
                        row << sqlite3_column_double(st, i);
                        break;
                    case SQLITE_NULL:
                        row << QVariant();
                        break;
                    default:
                        row << QString::fromUtf8(
                            reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                            sqlite3_column_bytes(st, i));
                }
            }
            out << row;
        }
        sqlite3_finalize(st);
        return out;
    }
    QVariant value(const char* sql) {
        const auto r = rows(sql);
        return r.isEmpty() || r.front().isEmpty() ? QVariant() : r.front().front();
    }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db_)); }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace corva::e2e
