#pragma once

// Shared helpers of the settings interface tests: a private home, item lookup in QML views,
// clicks, screenshots and the development server.

#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace corva::test {

// HOME and the XDG folders inside a temporary folder, for everything the model writes.
class TempHome {
  public:
    TempHome() {
        const QString base = dir_.path();
        for (const char* sub : {"home", "data", "config"}) QDir(base).mkpath(sub);
        qputenv("HOME", (base + "/home").toUtf8());
        qputenv("XDG_DATA_HOME", (base + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (base + "/config").toUtf8());
    }
    QString path() const { return dir_.path(); }
    QString configDir() const { return dir_.path() + "/data/CorvaAgent"; }

  private:
    QTemporaryDir dir_;
};

// The first item named `name` in the visual tree below `root` (Loaders and Repeaters included).
inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

inline QQuickItem* findItem(QQuickWindow* window, const QString& name) {
    return window ? findItem(window->contentItem(), name) : nullptr;
}

// Visible here means shown on screen: the item and all its ancestors.
inline bool shown(QQuickItem* item) {
    return item && item->isVisible();
}

inline QString text(QQuickItem* item) {
    return item ? item->property("text").toString() : QStringLiteral("<no item>");
}

inline void click(QQuickItem* item) {
    QVERIFY(item);
    const QPointF centre(item->width() / 2, item->height() / 2);
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(centre).toPoint());
}

// Light or dark desktop colours for the whole application.
inline void setDarkPalette(bool dark) {
    QPalette p;
    if (dark) {
        p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
        p.setColor(QPalette::WindowText, Qt::white);
        p.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
        p.setColor(QPalette::ButtonText, Qt::white);
        p.setColor(QPalette::Mid, QColor(0x60, 0x60, 0x60));
    } else {
        p.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
        p.setColor(QPalette::WindowText, Qt::black);
        p.setColor(QPalette::Button, QColor(0xF6, 0xF6, 0xF6));
        p.setColor(QPalette::ButtonText, Qt::black);
        p.setColor(QPalette::Mid, QColor(0xB0, 0xB0, 0xB0));
    }
    QGuiApplication::setPalette(p);
}

inline QString artifactDir() {
    const QString dir = QStringLiteral(CORVA_BINARY_DIR "/test-artifacts/settings");
    QDir().mkpath(dir);
    return dir;
}

// Renders the window and keeps the picture as a test artefact.
inline bool saveShot(QQuickWindow* window, const QString& name) {
    if (!window) return false;
    const QImage image = window->grabWindow();
    return !image.isNull() && image.save(artifactDir() + '/' + name + QStringLiteral(".png"));
}

// The project's development server on a free loopback port, with one account.
class DevServer {
  public:
    static constexpr const char* kEmail = "ana@example.com";
    static constexpr const char* kPassword = "s3cret pass";

    bool start(const QString& folder, QString* error) {
        const QString accounts = folder + "/accounts.json";
        QFile f(accounts);
        if (!f.open(QIODevice::WriteOnly)) return fail(error, "cannot write accounts");
        f.write(R"({"pbkdf2_iterations": 1000, "passcode_iterations": 1000,
                    "accounts": [{"email": "ana@example.com", "password": "s3cret pass",
                                  "employee_name": "Ana Lima"}]})");
        f.close();
        process_.setProgram(QStringLiteral(CORVA_BINARY_DIR "/tools/devserver/corva-devserver"));
        process_.setArguments({"--listen", "127.0.0.1", "--port", "0", "--accounts", accounts,
                               "--db", folder + "/dev.sqlite"});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(5000)) return fail(error, "devserver did not start");
        QByteArray line;
        while (!line.contains('\n') && process_.waitForReadyRead(10000)) {
            line += process_.readAllStandardOutput();
        }
        const auto m = QRegularExpression(R"(listening on (http://127\.0\.0\.1:\d+))")
                           .match(QString::fromUtf8(line));
        if (!m.hasMatch()) return fail(error, "no listening line: " + QString::fromUtf8(line));
        url_ = m.captured(1);
        return true;
    }
    QString url() const { return url_; }
    ~DevServer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(3000)) process_.kill();
            process_.waitForFinished(3000);
        }
    }

  private:
    static bool fail(QString* error, const QString& why) {
        if (error) *error = why;
        return false;
    }
    QProcess process_;
    QString url_;
};

}  // namespace corva::test
