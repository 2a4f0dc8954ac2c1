// The real agent on KDE Plasma's KWin and on GNOME Shell, each running headless: two windows
// in turn give two sessions with the windows' identifiers and cleaned titles, in the agent's
// database and, after the upload, on the development server. The agent runs as the session's
// own user, as it does at a real login.

#include <signal.h>
#include <unistd.h>

#include <QDirIterator>
#include <QTest>

#include "E2e.h"
#include "TestCompositor.h"

using namespace corva::e2e;
using corva::test::TestCompositor;

namespace {

constexpr int kWaitMs = 30000;

const QString kAlpha = QStringLiteral("org.corva.test.alpha");
const QString kBeta = QStringLiteral("org.corva.test.beta");

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        QFile in(src);
        if (!in.open(QIODevice::ReadOnly) || !writeFile(to + src.mid(from.size()), in.readAll()))
            return false;
    }
    return true;
}

// Everything below `dir` (and `dir`) becomes the user's, as files in a home are.
bool giveTo(const QString& dir, uid_t uid) {
    bool ok = ::chown(dir.toLocal8Bit().constData(), uid, uid) == 0;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) ok = ::chown(it.next().toLocal8Bit().constData(), uid, uid) == 0 && ok;
    return ok;
}

// bundle_id -> window_title of the stored rows (local database or server).
QMap<QString, QString> byApp(const QList<QVariantList>& rows) {
    QMap<QString, QString> out;
    for (const QVariantList& r : rows) out.insert(r.value(0).toString(), r.value(1).toString());
    return out;
}

}  // namespace

class TestWaylandE2E : public QObject {
    Q_OBJECT

  private slots:
    void twoWindowsTwoSessionsUploaded_data();
    void twoWindowsTwoSessionsUploaded();
};

void TestWaylandE2E::twoWindowsTwoSessionsUploaded_data() {
    QTest::addColumn<TestCompositor::Kind>("kind");
    QTest::newRow("KWin") << TestCompositor::Kind::KWin;
    QTest::newRow("GNOME Shell") << TestCompositor::Kind::Gnome;
}

void TestWaylandE2E::twoWindowsTwoSessionsUploaded() {
    QFETCH(TestCompositor::Kind, kind);
    TestCompositor wl({.kind = kind, .startNow = false});
    const QString home = wl.homeDir();
    const QString dataHome = home + QStringLiteral("/.local/share");
    // What the package installs, here in the user's own folders: the shell extension (the
    // agent has the shell enable it) and one application's desktop entry.
    QVERIFY(copyTree(QStringLiteral(CORVA_GNOME_EXTENSIONS),
                     dataHome + QStringLiteral("/gnome-shell/extensions")));
    QVERIFY(
        writeFile(dataHome + QStringLiteral("/applications/") + kAlpha + QStringLiteral(".desktop"),
                  "[Desktop Entry]\nType=Application\nName=Alpha Builder\nExec=true\n"));

    corva::test::DevServerProcess server;
    QVERIFY(server.start());
    const QString agentDir = dataHome + QStringLiteral("/CorvaAgent");
    QVERIFY(signIn(agentDir, server.url()));
    QVERIFY(giveTo(home + QStringLiteral("/.local"), wl.uid()));

    QVERIFY(wl.start());
    QVERIFY2(wl.ok(), qPrintable(wl.error()));

    // The cleaner takes the spinner off the first title and the dangling dash off the second.
    const qint64 alpha = wl.openWindow(kAlpha, QStringLiteral("⠋ build alpha"));
    QVERIFY(alpha > 0);
    const QString agent = QStringLiteral(CORVA_BINARY_DIR "/CorvaAgent/shell/corva-agent");
    qint64 pid = wl.spawn(agent, {});
    QVERIFY(pid > 0);

    const QString dbPath = agentDir + QStringLiteral("/corva.sqlite");
    auto local = [&] {
        Db db(dbPath);
        return byApp(db.rows("SELECT bundle_id, window_title FROM sessions ORDER BY id;"));
    };
    QTRY_COMPARE_WITH_TIMEOUT(local().value(kAlpha), QStringLiteral("build alpha"), kWaitMs);

    const qint64 beta = wl.openWindow(kBeta, QStringLiteral("Report beta — "));
    QVERIFY(beta > 0);
    QTRY_COMPARE_WITH_TIMEOUT(local().value(kBeta), QStringLiteral("Report beta"), kWaitMs);
    {
        Db db(dbPath);
        QCOMPARE(db.value("SELECT app_name FROM sessions WHERE bundle_id = 'org.corva.test.alpha';")
                     .toString(),
                 QStringLiteral("Alpha Builder"));
        QCOMPARE(db.value("SELECT COUNT(*) FROM sessions;").toLongLong(), 2);
    }

    // The upload runs at start and then once a minute: a second start sends both at once.
    ::kill(pid_t(pid), SIGKILL);
    wl.stopSpawned(pid);
    pid = wl.spawn(agent, {});
    QVERIFY(pid > 0);
    auto uploaded = [&] {
        QList<QVariantList> rows;
        for (const QJsonObject& s : server.sessionsByClientId())
            rows << QVariantList{s.value("bundle_id").toString(),
                                 s.value("window_title").toString()};
        return byApp(rows);
    };
    QTRY_VERIFY_WITH_TIMEOUT(uploaded().size() >= 2, kWaitMs);
    const auto got = uploaded();
    QCOMPARE(got.value(kAlpha), QStringLiteral("build alpha"));
    QCOMPARE(got.value(kBeta), QStringLiteral("Report beta"));
    ::kill(pid_t(pid), SIGKILL);
    wl.stopSpawned(pid);
}

QTEST_GUILESS_MAIN(TestWaylandE2E)
#include "tst_wayland_e2e.moc"
