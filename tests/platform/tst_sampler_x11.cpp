// The sampler with the real Linux probes and a real store under a real X server: switching
// between two applications gives two sessions with their identifiers and cleaned titles.
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "TempHome.h"
#include "TestDesktop.h"
#include "capture/Sampler.h"
#include "capture/TitleNormalizer.h"
#include "platform/linux/LinuxProbes.h"
#include "storage/Store.h"

using namespace corva;
using corva::test::TestDesktop;

class TestSamplerX11 : public QObject {
    Q_OBJECT
  private slots:
    void switchingWindowsGivesTwoSessions();
};

void TestSamplerX11::switchingWindowsGivesTwoSessions() {
    TestDesktop desk;
    QVERIFY2(desk.ok(), qPrintable(desk.error()));
    desk.applyToThisProcess();
    corva::test::TempHome home;
    const QString share = home.path() + QStringLiteral("/share");
    qputenv("XDG_DATA_DIRS", share.toLocal8Bit());
    qputenv("LC_ALL", "C.UTF-8");
    QDir().mkpath(share + QStringLiteral("/applications"));
    {
        QFile f(share + QStringLiteral("/applications/org.example.Editor.desktop"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Example Editor\nExec=true\n");
    }

    // Two applications: an xterm whose title carries a spinner and a terminal size, and a
    // window of "org.example.Editor".
    const QString xtermTitle = QStringLiteral(u"⠹ make -j8 — 80×24");
    const qint64 xterm = desk.spawn(QStringLiteral("xterm"), {QStringLiteral("-T"), xtermTitle});
    QVERIFY(xterm);
    QString xtermId;
    QCOMPARE(desk.run(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--pid"),
                       QString::number(xterm)},
                      &xtermId),
             0);
    xtermId = xtermId.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);

    xcb_connection_t* c = xcb_connect(desk.display().toLocal8Bit().constData(), nullptr);
    QVERIFY(!xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto atom = [c](const char* n) {
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(n)), n), nullptr);
        const xcb_atom_t a = r->atom;
        free(r);
        return a;
    };
    const xcb_window_t editor = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, editor, root, 0, 0, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const QByteArray editorTitle = QStringLiteral(u"notes.txt — Example Editor").toUtf8();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, editor, atom("_NET_WM_NAME"), atom("UTF8_STRING"),
                        8, uint32_t(editorTitle.size()), editorTitle.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, editor, atom("_GTK_APPLICATION_ID"),
                        atom("UTF8_STRING"), 8, 18, "org.example.Editor");
    xcb_map_window(c, editor);
    xcb_flush(c);
    QTRY_COMPARE(
        desk.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"),
                                             QStringLiteral("--sync"), QString::number(editor)}),
        0);

    QTemporaryDir dbDir;
    {
        Store store(dbDir.path());
        LinuxProbes probes;
        Timestamp t = 1'800'000'000;
        Sampler sampler(store, 3, {probes.window(), probes.idle(), probes.times()},
                        [&t] { return t; });
        sampler.tick();
        t += 3;
        sampler.tick();
        QCOMPARE(desk.run(QStringLiteral("xdotool"),
                          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), xtermId}),
                 0);
        t += 3;
        sampler.tick();
        t += 3;
        sampler.tick();
        sampler.flushCurrent();

        const QList<Store::Unsynced> rows = store.fetchUnsynced(10);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].bundleID, QStringLiteral("org.example.Editor"));
        QCOMPARE(rows[0].appName, QStringLiteral("Example Editor"));
        QCOMPARE(rows[0].windowTitle, TitleNormalizer::clean(QString::fromUtf8(editorTitle)));
        QCOMPARE(rows[0].samples, 2);
        QCOMPARE(rows[1].bundleID, QStringLiteral("XTerm"));
        QCOMPARE(rows[1].appName, QStringLiteral("XTerm"));
        QCOMPARE(rows[1].windowTitle, TitleNormalizer::clean(xtermTitle));
        QVERIFY2(!rows[1].windowTitle.contains(QChar(0x2839)), qPrintable(rows[1].windowTitle));
        QVERIFY2(!rows[1].windowTitle.contains(QStringLiteral(u"80×24")),
                 qPrintable(rows[1].windowTitle));
        QCOMPARE(rows[1].samples, 2);
    }
    xcb_disconnect(c);
}

QTEST_GUILESS_MAIN(TestSamplerX11)
#include "tst_sampler_x11.moc"
