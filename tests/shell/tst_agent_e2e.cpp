// The real agent on a real X desktop, signed in to the development server: sessions reach
// the database and the server, the tray shows the icon, the menu follows the language, and
// pausing and quitting ask for the organisation's passcode in the real dialog.
#include <sqlite3.h>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "DevServerProcess.h"
#include "TempHome.h"
#include "TestDesktop.h"

using corva::test::DevServerProcess;
using corva::test::TestDesktop;

namespace {

const QString kPasscode = QStringLiteral("2468");
const QString kWindowTitle = QStringLiteral("e2e observed window");

QJsonObject accounts() {
    return {{"pbkdf2_iterations", 1000},
            {"passcode_iterations", 1000},
            {"passcode", kPasscode},
            {"accounts", QJsonArray{QJsonObject{{"email", "ana@empresa.example"},
                                                {"password", "segredo"},
                                                {"employee_name", "Ana Souza"}}}}};
}

// A real sign-in and enrollment against the server: the API key the agent will use.
QString enroll(const QString& base) {
    QNetworkAccessManager nam;
    auto post = [&](const QString& path, const QJsonObject& body, const QByteArray& token) {
        QNetworkRequest req(QUrl(base + path));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!token.isEmpty()) req.setRawHeader("X-Auth-Token", token);
        QNetworkReply* r = nam.post(req, QJsonDocument(body).toJson());
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject o = QJsonDocument::fromJson(r->readAll()).object();
        r->deleteLater();
        return o;
    };
    const QJsonObject login =
        post("/auth/login", {{"email", "ana@empresa.example"}, {"password", "segredo"}}, {});
    const QByteArray token = login.value("token").toString().toUtf8();
    if (token.isEmpty()) return {};
    return post("/v1/enroll-self", {{"machine_uid", "E2E-0001"}, {"machine_name", "e2e-pc"}}, token)
        .value("api_key")
        .toString();
}

// One label per menu item of a dbusmenu layout, depth-first, "" for separators; invisible
// items are marked with a leading "-".
void walk(const QDBusArgument& arg, QStringList* labels, QList<int>* ids) {
    int id = 0;
    QVariantMap props;
    arg.beginStructure();
    arg >> id >> props;
    if (id != 0) {
        QString label = props.value("type").toString() == "separator"
                            ? QString()
                            : props.value("label").toString();
        if (props.contains("visible") && !props.value("visible").toBool()) label.prepend('-');
        *labels << label;
        *ids << id;
    }
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        walk(child.variant().value<QDBusArgument>(), labels, ids);
    }
    arg.endArray();
    arg.endStructure();
}

TestDesktop::Options withTray(TestDesktop::Tray tray) {
    TestDesktop::Options o;
    o.tray = tray;
    return o;
}

class Agent {
  public:
    Agent(TestDesktop& desk, const corva::test::TempHome& home) : desk_(desk) {
        QProcessEnvironment env = home.apply(desk.environment());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("LANGUAGE", "en");
        env.insert("LC_ALL", "C.UTF-8");
        env.remove("DBUS_SYSTEM_BUS_ADDRESS");
        proc.setProcessEnvironment(env);
        proc.setProcessChannelMode(QProcess::SeparateChannels);
        proc.start(qEnvironmentVariable("CORVA_AGENT"), {});
    }
    ~Agent() {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(3000);
        }
    }
    QString log() {
        err_ += QString::fromUtf8(proc.readAllStandardError());
        return err_;
    }
    bool waitForLog(const QString& text, int ms = 15000) {
        QElapsedTimer t;
        t.start();
        while (!log().contains(text)) {
            if (t.elapsed() > ms || proc.state() == QProcess::NotRunning) return false;
            proc.waitForReadyRead(100);
            QCoreApplication::processEvents();
        }
        return true;
    }
    QProcess proc;

  private:
    TestDesktop& desk_;
    QString err_;
};

}  // namespace

class TestAgentE2E : public QObject {
    Q_OBJECT
  private:
    corva::test::TempHome home_{false};
    std::unique_ptr<DevServerProcess> server_;
    QString apiKey_;

    QString dataDir() const { return home_.agentDir(); }

    void writeConfig(const QString& language, bool paused = false) {
        QDir().mkpath(dataDir());
        QFile f(dataDir() + "/config.json");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(QJsonObject{{"server_url", server_->url()},
                                          {"api_key", apiKey_},
                                          {"paused", paused},
                                          {"language", language},
                                          {"launch_at_login", false}})
                    .toJson());
    }
    QJsonObject config() const {
        QFile f(dataDir() + "/config.json");
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    // Rows of the agent's database whose title is the observed window's.
    int localSessions(double* maxEnd = nullptr) {
        sqlite3* db = nullptr;
        int n = -1;
        const QByteArray path = (dataDir() + "/corva.sqlite").toUtf8();
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(
                    db, "SELECT COUNT(*), MAX(end_ts) FROM sessions WHERE window_title = ?;", -1,
                    &st, nullptr) == SQLITE_OK) {
                const QByteArray t = kWindowTitle.toUtf8();
                sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW) {
                    n = sqlite3_column_int(st, 0);
                    if (maxEnd) *maxEnd = sqlite3_column_double(st, 1);
                }
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return n;
    }
    int serverSessions() {
        const auto [status, body] = server_->call("GET", "/_sessions");
        if (status != 200) return -1;
        int n = 0;
        for (const QJsonValue& s : body.value("sessions").toArray())
            if (s.toObject().value("window_title").toString() == kWindowTitle) ++n;
        return n;
    }

    // One connection per desktop: a later desktop may get the same display number.
    QDBusConnection connection(TestDesktop& desk) {
        const QString name = "e2e-" + desk.busAddress();
        QDBusConnection c(name);
        return c.isConnected() ? c : QDBusConnection::connectToBus(desk.busAddress(), name);
    }

    // The menu the agent exports as a StatusNotifierItem.
    struct Menu {
        QString service;
        QString path;
        QStringList labels;
        QList<int> ids;
    };
    Menu readMenu(TestDesktop& desk) {
        Menu m;
        QDBusConnection bus = connection(desk);
        const QStringList lines = desk.trayHostOutput().split('\n');
        for (const QString& line : lines) {
            const QStringList w = line.split(' ', Qt::SkipEmptyParts);
            if (w.size() >= 4 && w[0] == "RegisterStatusNotifierItem")
                m.service = w[1].startsWith('/') ? w[3] : w[1];
        }
        if (m.service.isEmpty()) return m;
        QDBusMessage get = QDBusMessage::createMethodCall(m.service, "/StatusNotifierItem",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.kde.StatusNotifierItem") << QString("Menu");
        const QDBusMessage r = bus.call(get, QDBus::Block, 5000);
        if (r.type() != QDBusMessage::ReplyMessage) return m;
        m.path =
            r.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        QDBusMessage layout = QDBusMessage::createMethodCall(m.service, m.path,
                                                             "com.canonical.dbusmenu", "GetLayout");
        layout << 0 << -1 << QStringList();
        const QDBusMessage lr = bus.call(layout, QDBus::Block, 5000);
        if (lr.type() == QDBusMessage::ReplyMessage && lr.arguments().size() >= 2)
            walk(lr.arguments().at(1).value<QDBusArgument>(), &m.labels, &m.ids);
        return m;
    }
    bool click(TestDesktop& desk, const Menu& m, const QString& label) {
        const qsizetype i = m.labels.indexOf(label);
        if (i < 0) return false;
        QDBusConnection bus = connection(desk);
        QDBusMessage ev =
            QDBusMessage::createMethodCall(m.service, m.path, "com.canonical.dbusmenu", "Event");
        ev << m.ids.at(i) << QString("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        return bus.call(ev, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }

    // Waits for a passcode dialog other than those in `seen`; its X window id, or "".
    QString waitForPrompt(TestDesktop& desk, QStringList* seen, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QString out;
            desk.run("xdotool", {"search", "--onlyvisible", "--name", "^Corvane password$"}, &out,
                     3000);
            for (const QString& id : out.split('\n', Qt::SkipEmptyParts)) {
                if (!seen->contains(id)) {
                    *seen << id;
                    return id;
                }
            }
            QTest::qWait(100);
        }
        return {};
    }
    void answer(TestDesktop& desk, const QString& window, const QString& text) {
        desk.run("xdotool", {"windowactivate", "--sync", window});
        desk.run("xdotool", {"windowfocus", "--sync", window});
        if (text == "<escape>") {
            desk.run("xdotool", {"key", "Escape"});
            return;
        }
        desk.run("xdotool", {"type", "--delay", "30", text});
        desk.run("xdotool", {"key", "Return"});
    }

  private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        server_ = std::make_unique<DevServerProcess>();
        server_->start(accounts());
        QVERIFY(server_->ok());
        apiKey_ = enroll(server_->url());
        QVERIFY(!apiKey_.isEmpty());
        QDir().mkpath(QStringLiteral(CORVA_BINARY_DIR "/test-artifacts"));
    }

    // StatusNotifierItem host: sessions flow, the exported menu, pause and quit through the
    // passcode dialog.
    void trackingPauseAndQuit() {
        TestDesktop desk(withTray(TestDesktop::Tray::Sni));
        QVERIFY2(desk.ok(), qPrintable(desk.error()));
        QVERIFY(desk.spawn("xterm", {"-T", kWindowTitle}) > 0);
        QString wid;
        for (int i = 0; i < 50 && wid.isEmpty(); ++i) {
            desk.run("xdotool", {"search", "--sync", "--name", "^" + kWindowTitle + "$"}, &wid,
                     3000);
            wid = wid.trimmed().section('\n', 0, 0);
        }
        QVERIFY(!wid.isEmpty());
        desk.run("xdotool", {"windowactivate", "--sync", wid});
        writeConfig("en");

        Agent agent(desk, home_);
        QVERIFY2(agent.waitForLog("CorvaAgent iniciado. DB: " + dataDir() + "/corva.sqlite"),
                 qPrintable(agent.log()));

        // The first tick writes the session and the first upload goes out at start.
        QTRY_VERIFY_WITH_TIMEOUT(localSessions() >= 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(serverSessions() >= 1, 10000);

        // The item registered with the host, its menu in English, online once identity came.
        QTRY_VERIFY_WITH_TIMEOUT(desk.trayHostOutput().contains("RegisterStatusNotifierItem"),
                                 10000);
        Menu menu;
        QTRY_VERIFY_WITH_TIMEOUT((menu = readMenu(desk)).labels.contains("Tracking · Online"),
                                 10000);
        QStringList shown;
        for (const QString& l : menu.labels)
            if (!l.startsWith('-')) shown << l;
        QCOMPARE(shown,
                 (QStringList{"Tracking · Online", "", "Settings…", "", "Pause tracking", "Quit"}));

        // The item calls itself by the product's name (hosts show the title when the icon is
        // hidden, and sort by the id).
        for (const char* property : {"Id", "Title"}) {
            QDBusMessage get = QDBusMessage::createMethodCall(
                menu.service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
            get << QString("org.kde.StatusNotifierItem") << QString::fromLatin1(property);
            const QDBusMessage r = connection(desk).call(get, QDBus::Block, 5000);
            QCOMPARE(r.arguments().value(0).value<QDBusVariant>().variant().toString(),
                     QStringLiteral("Corvane"));
        }

        // Pause: three wrong entries leave tracking on.
        QStringList seen;
        QVERIFY(click(desk, menu, "Pause tracking"));
        for (const char* wrong : {"1111", "2222", "3333"}) {
            const QString w = waitForPrompt(desk, &seen);
            QVERIFY2(!w.isEmpty(), qPrintable(agent.log()));
            if (seen.size() == 1) {
                desk.screenshot(
                    QStringLiteral(CORVA_BINARY_DIR "/test-artifacts/passcode-prompt.png"));
                // The agent's own windows carry the class of its desktop entry's
                // StartupWMClass, so the window probe names them as the agent.
                QString cls;
                desk.run("xprop", {"-id", w, "WM_CLASS"}, &cls);
                QVERIFY2(cls.contains(QLatin1String("\"corva-agent\", \"Corvane\"")),
                         qPrintable(cls));
            }
            answer(desk, w, wrong);
        }
        QTest::qWait(500);
        QCOMPARE(waitForPrompt(desk, &seen, 1000), QString());
        QCOMPARE(config().value("paused").toBool(), false);
        QVERIFY(readMenu(desk).labels.contains(QStringLiteral("Pause tracking")));

        // The right one pauses.
        QVERIFY(click(desk, readMenu(desk), "Pause tracking"));
        QString w = waitForPrompt(desk, &seen);
        QVERIFY(!w.isEmpty());
        answer(desk, w, kPasscode);
        QTRY_VERIFY_WITH_TIMEOUT(config().value("paused").toBool(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(readMenu(desk).labels.value(0), QStringLiteral("Paused · Online"),
                                  5000);
        QVERIFY(readMenu(desk).labels.contains(QStringLiteral("Resume tracking")));

        // Resume asks nothing.
        QVERIFY(click(desk, readMenu(desk), "Resume tracking"));
        QTRY_VERIFY_WITH_TIMEOUT(!config().value("paused").toBool(), 5000);
        QCOMPARE(waitForPrompt(desk, &seen, 1000), QString());
        QTRY_COMPARE_WITH_TIMEOUT(readMenu(desk).labels.value(0),
                                  QStringLiteral("Tracking · Online"), 5000);

        // Quit from the menu goes through the same gate; refused, the agent stays.
        QVERIFY(click(desk, readMenu(desk), "Quit"));
        w = waitForPrompt(desk, &seen);
        QVERIFY(!w.isEmpty());
        answer(desk, w, "<escape>");
        QVERIFY(!agent.proc.waitForFinished(1000));

        // SIGTERM asks too; a refusal keeps the agent running.
        ::kill(pid_t(agent.proc.processId()), SIGTERM);
        w = waitForPrompt(desk, &seen);
        QVERIFY(!w.isEmpty());
        answer(desk, w, "<escape>");
        QVERIFY(!agent.proc.waitForFinished(1500));
        QCOMPARE(agent.proc.state(), QProcess::Running);

        // A grant quits, with the open session written.
        double before = 0;
        QTRY_VERIFY_WITH_TIMEOUT(localSessions(&before) >= 1, 5000);
        ::kill(pid_t(agent.proc.processId()), SIGTERM);
        w = waitForPrompt(desk, &seen);
        QVERIFY(!w.isEmpty());
        answer(desk, w, kPasscode);
        QVERIFY(agent.proc.waitForFinished(10000));
        QCOMPARE(agent.proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(agent.proc.exitCode(), 0);
        double after = 0;
        QVERIFY(localSessions(&after) >= 1);
        QVERIFY(after >= before);
    }

    // The settings views are a module of their own: an agent whose windows never opened maps
    // none of Qt Quick or Qml, nor the passcode's libcrypto (over plain http nothing else needs
    // it); the first opening of the settings loads them and shows the popover.
    void viewsLoadedOnFirstWindow() {
        TestDesktop desk(withTray(TestDesktop::Tray::Sni));
        QVERIFY2(desk.ok(), qPrintable(desk.error()));
        writeConfig("en");
        Agent agent(desk, home_);
        QVERIFY2(agent.waitForLog("CorvaAgent iniciado."), qPrintable(agent.log()));
        const QString mapsPath = QStringLiteral("/proc/%1/maps").arg(agent.proc.processId());
        const auto maps = [&] {
            QFile f(mapsPath);
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
        };
        Menu menu;
        QTRY_VERIFY_WITH_TIMEOUT((menu = readMenu(desk)).labels.contains("Settings…"), 10000);
        QVERIFY(maps().contains(QLatin1String("libQt6Widgets")));
        for (const char* lib : {"libQt6Quick", "libQt6Qml", "libcorva_views", "libcrypto.so"})
            QVERIFY2(!maps().contains(QLatin1String(lib)), lib);

        // An enrolled computer's settings ask for the passcode first.
        QStringList seen;
        QVERIFY(click(desk, menu, "Settings…"));
        const QString prompt = waitForPrompt(desk, &seen);
        QVERIFY2(!prompt.isEmpty(), qPrintable(agent.log()));
        answer(desk, prompt, kPasscode);
        QTRY_VERIFY2_WITH_TIMEOUT(maps().contains(QLatin1String("libcorva_views.so")),
                                  qPrintable(agent.log()), 10000);
        QVERIFY(maps().contains(QLatin1String("libQt6Quick")));
        QVERIFY(maps().contains(QLatin1String("libcrypto.so")));
        // The popover is up: a window of the agent's class, shown, other than the prompt.
        const auto shownWindows = [&] {
            QString out;
            desk.run("xdotool", {"search", "--onlyvisible", "--class", "^Corvane$"}, &out, 3000);
            QStringList ids = out.split('\n', Qt::SkipEmptyParts);
            ids.removeAll(prompt);
            return ids;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(!shownWindows().isEmpty(), qPrintable(agent.log()), 10000);
        QVERIFY2(!agent.log().contains(QLatin1String("cannot be loaded")), qPrintable(agent.log()));
    }

    // The menu's titles follow the stored language.
    void portugueseMenu() {
        TestDesktop desk(withTray(TestDesktop::Tray::Sni));
        QVERIFY2(desk.ok(), qPrintable(desk.error()));
        writeConfig("pt", true);
        Agent agent(desk, home_);
        QVERIFY2(agent.waitForLog("CorvaAgent iniciado."), qPrintable(agent.log()));
        QTRY_VERIFY_WITH_TIMEOUT(desk.trayHostOutput().contains("RegisterStatusNotifierItem"),
                                 10000);
        Menu menu;
        QTRY_VERIFY2_WITH_TIMEOUT((menu = readMenu(desk)).labels.contains("Pausado · Online"),
                                  qPrintable(menu.labels.join('|') + agent.log()), 10000);
        for (const char* label : {"Ajustes…", "Retomar coleta", "Sair"})
            QVERIFY2(menu.labels.contains(QString::fromUtf8(label)), label);
        QVERIFY(!menu.labels.contains(QStringLiteral("Quit")));
    }

    // XEmbed tray: the icon is really drawn in the panel.
    void xembedIconIsShown() {
        TestDesktop desk(withTray(TestDesktop::Tray::Tint2));
        QVERIFY2(desk.ok(), qPrintable(desk.error()));
        writeConfig("en");
        Agent agent(desk, home_);
        QVERIFY2(agent.waitForLog("CorvaAgent iniciado."), qPrintable(agent.log()));
        const QString shot = QStringLiteral(CORVA_BINARY_DIR "/test-artifacts/tray-tint2.png");
        // The tracking dot's green somewhere on the screen.
        auto greenOnScreen = [&] {
            if (!desk.screenshot(shot)) return false;
            const QImage img(shot);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    if (qAbs(c.red() - 47) < 12 && qAbs(c.green() - 158) < 12 &&
                        qAbs(c.blue() - 47) < 12)
                        return true;
                }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(greenOnScreen(), 10000);
        QVERIFY(!agent.log().contains("oculto"));
    }

    // No tray at start: the hidden-icon line; a host that comes later still gets the icon.
    void lateTrayHost() {
        TestDesktop desk(withTray(TestDesktop::Tray::None));
        QVERIFY2(desk.ok(), qPrintable(desk.error()));
        writeConfig("en");
        Agent agent(desk, home_);
        QVERIFY2(agent.waitForLog("CorvaAgent iniciado."), qPrintable(agent.log()));
        QVERIFY2(agent.waitForLog(
                     "CorvaAgent: ícone da barra de menus está oculto (barra cheia/notch)", 8000),
                 qPrintable(agent.log()));

        // The host comes, goes and comes back: the icon registers with each new one.
        for (int round = 0; round < 2; ++round) {
            QProcess watcher;
            watcher.setProcessEnvironment(desk.environment());
            watcher.start("/usr/bin/python3",
                          {"-u", TestDesktop::harnessDir() + "/sni-watcher.py"});
            QVERIFY(watcher.waitForStarted());
            QByteArray out;
            QElapsedTimer t;
            t.start();
            while (!out.contains("RegisterStatusNotifierItem") && t.elapsed() < 15000) {
                watcher.waitForReadyRead(200);
                out += watcher.readAllStandardOutput();
            }
            watcher.terminate();
            watcher.waitForFinished(3000);
            QVERIFY2(out.contains("RegisterStatusNotifierItem"),
                     qPrintable(QString::number(round) + ": " + QString::fromUtf8(out)));
        }
    }

    // A watcher with no host yet, whose host registers a good while later (a panel starting
    // after the service that holds the watcher): the icon registers when the host does, not
    // at the next look for a tray, which by then comes only every half minute.
    void trayHostRegistersWithAWatcherLater() {
        TestDesktop desk(withTray(TestDesktop::Tray::None));
        QVERIFY2(desk.ok(), qPrintable(desk.error()));
        writeConfig("en");
        Agent agent(desk, home_);
        QVERIFY2(agent.waitForLog("CorvaAgent iniciado."), qPrintable(agent.log()));
        QProcess watcher;
        watcher.setProcessEnvironment(desk.environment());
        watcher.start("/usr/bin/python3",
                      {"-u", TestDesktop::harnessDir() + "/sni-watcher.py", "--host-after", "18"});
        QVERIFY(watcher.waitForStarted());
        QByteArray out;
        const auto readUntil = [&](const QByteArray& what, int ms) {
            QElapsedTimer t;
            t.start();
            while (!out.contains(what) && t.elapsed() < ms) {
                watcher.waitForReadyRead(200);
                out += watcher.readAllStandardOutput();
            }
            return out.contains(what);
        };
        QVERIFY2(readUntil("host registered", 30000), out.constData());
        QVERIFY(!out.contains("RegisterStatusNotifierItem"));
        QVERIFY2(readUntil("RegisterStatusNotifierItem", 8000), out.constData());
        watcher.terminate();
        watcher.waitForFinished(3000);
    }
};

QTEST_GUILESS_MAIN(TestAgentE2E)
#include "tst_agent_e2e.moc"
