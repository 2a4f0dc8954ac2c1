// The real agent on a real headless sway, signed in to the development server: two Wayland
// windows in turn become two sessions with their application ids and cleaned titles, nothing
// else is recorded, and the sessions reach the server.
#include <QtTest>

#include "E2e.h"
#include "TestCompositor.h"

using namespace corva::e2e;
using corva::test::TestCompositor;

class TestSwayE2e : public QObject {
    Q_OBJECT
  private slots:
    void twoWindowsTwoSessions();
};

void TestSwayE2e::twoWindowsTwoSessions() {
    TestCompositor sway;
    QVERIFY2(sway.ok(), qPrintable(sway.error()));
    corva::test::DevServerProcess server;
    QVERIFY(server.start());
    corva::test::TempHome home{false};
    QVERIFY(signIn(home.agentDir(), server.url()));

    QProcessEnvironment env = agentEnvironment(home, sway.environment());
    env.insert("QT_QPA_PLATFORM", "wayland");
    // No system bus: no logind, no polkit; the lock reads as not locked.
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + home.path() + "/no-system-bus");

    const qint64 editor =
        sway.openWindow("org.corva.Editor", QStringLiteral(u"● draft.txt — Editor"));
    QVERIFY(editor > 0);
    Agent agent;
    QVERIFY(agent.start(env));
    QVERIFY2(agent.waitForError("CorvaAgent iniciado", 20000), qPrintable(agent.errors()));
    const auto stored = [&home] {
        Db db(home.dbPath());
        QStringList out;
        for (const QVariantList& r : db.rows("SELECT bundle_id, app_name, window_title FROM "
                                             "sessions ORDER BY id;"))
            out << r.at(0).toString() + " | " + r.at(1).toString() + " | " + r.at(2).toString();
        return out;
    };
    const QString editorRow =
        QStringLiteral(u"org.corva.Editor | org.corva.Editor | draft.txt — Editor");
    const QString viewerRow = QStringLiteral("org.corva.Viewer | org.corva.Viewer | photo.png");
    QVERIFY2(waitFor([&] { return stored().contains(editorRow); }, 10000),
             qPrintable(stored().join('\n') + agent.errors()));

    const qint64 viewer = sway.openWindow("org.corva.Viewer", "photo.png - 1280x800");
    QVERIFY(viewer > 0);
    QVERIFY2(waitFor([&] { return stored().contains(viewerRow); }, 10000),
             qPrintable(stored().join('\n')));
    const QStringList rows = stored();
    QCOMPARE(rows.first(), editorRow);
    QCOMPARE(rows.last(), viewerRow);
    QCOMPARE(rows.size(), 2);

    // A new start uploads what the first run stored.
    agent.kill();
    QVERIFY(agent.start(env));
    QVERIFY2(waitFor(
                 [&] {
                     QStringList got;
                     for (const QJsonObject& s : server.sessionsByClientId())
                         got << s["bundle_id"].toString() + " | " + s["app_name"].toString() +
                                    " | " + s["window_title"].toString();
                     return got.contains(editorRow) && got.contains(viewerRow);
                 },
                 30000),
             qPrintable(agent.errors()));
    for (const QJsonObject& s : server.sessionsByClientId())
        QVERIFY2(s["bundle_id"] == "org.corva.Editor" || s["bundle_id"] == "org.corva.Viewer",
                 qPrintable(s["bundle_id"].toString()));
    agent.kill();
    sway.closeWindow(editor);
    sway.closeWindow(viewer);
}

QTEST_GUILESS_MAIN(TestSwayE2e)
#include "tst_sway_e2e.moc"
