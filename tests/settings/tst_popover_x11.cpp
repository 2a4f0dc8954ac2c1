// The popover and the permission window on a real X server with a window manager and an XEmbed
// tray: placement against the icon's real geometry, keyboard focus in the frameless popover,
// closing when another window takes the focus or the icon is clicked again, and the window
// manager's view of the permission window.

#include <QApplication>
#include <QPainter>
#include <QQuickView>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <memory>

#include "SettingsTestSupport.h"
#include "TestDesktop.h"
#include "capture/Probes.h"
#include "i18n/Translations.h"
#include "model/AppModel.h"
#include "platform/linux/X11PopupHints.h"
#include "settings/views/PermissionWindowController.h"
#include "settings/views/SettingsBridge.h"
#include "settings/views/SettingsPopoverController.h"

using namespace corva;
using test::findItem;
using test::shown;

namespace {

corva::test::TestDesktop* gDesk = nullptr;

class MissingAccess : public WindowAccess {
  public:
    bool isTrusted() override { return false; }
};

QIcon dotIcon() {
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2F, 0x70, 0xD1));
    p.setPen(Qt::NoPen);
    p.drawEllipse(3, 3, 16, 16);
    return QIcon(pm);
}

// The X window id of the first window whose title matches, through wmctrl.
QString windowId(const QString& title) {
    QString out;
    gDesk->run(QStringLiteral("wmctrl"), {QStringLiteral("-l")}, &out);
    for (const QString& line : out.split(u'\n')) {
        if (line.contains(title)) return line.section(u' ', 0, 0);
    }
    return {};
}

}  // namespace

class TestPopoverX11 : public QObject {
    Q_OBJECT

  private slots:
    void cleanupTestCase() { test::releaseQmlEngine(); }
    void initTestCase() {
        SettingsBridge::setSystemMarkerPath(QStringLiteral("/nonexistent/marker.desktop"));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }

    void underTheIconTypedIntoAndClosedByFocusLoss();
    void clickingTheIconAgainCloses();
    void permissionWindowAsTheWindowManagerSeesIt();
};

void TestPopoverX11::underTheIconTypedIntoAndClosedByFocusLoss() {
    test::TempHome home;
    AppModel model(home.configDir());
    Translations translations(model);
    QSystemTrayIcon icon(dotIcon());
    icon.show();
    // Docked: the tray host has given the icon its place in the panel.
    QTRY_VERIFY_WITH_TIMEOUT(icon.geometry().y() > 0, 10000);
    X11PopupHints hints;
    SettingsPopoverController popover(model, {}, &hints);

    popover.toggle(&icon);
    QQuickWindow* w = popover.window();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY(w->isActive());
    const QRect iconRect = icon.geometry();
    const QRect available = w->screen()->availableGeometry();
    // The tray panel is at the bottom: the popover sits right above the icon, on screen.
    QTRY_COMPARE(w->geometry().bottom(), iconRect.top() - 5);
    QVERIFY(available.contains(w->geometry()));
    // Centred on the icon, or kept 8 px off the screen's right edge.
    QVERIFY2(qAbs(w->geometry().center().x() - iconRect.center().x()) <= 1 ||
                 w->geometry().right() == available.right() - 8,
             qPrintable(QStringLiteral("%1 %2").arg(w->geometry().right()).arg(available.right())));

    // Part of the tray icon, not a task of its own.
    QString props;
    gDesk->run(
        QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("_NET_WM_STATE")},
        &props);
    QVERIFY2(props.contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(props));

    // Real key presses reach the field of the frameless popover.
    QQuickItem* email = findItem(findItem(w, "emailField"), "input");
    email->forceActiveFocus();
    QCOMPARE(
        gDesk->run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("ana@x")}),
        0);
    QTRY_COMPARE(qobject_cast<QQuickView*>(w)->rootObject()->property("gateEmail").toString(),
                 QStringLiteral("ana@x"));
    QVERIFY(test::saveShot(w, QStringLiteral("x11-popover-gate")));
    gDesk->screenshot(test::artifactDir() + QStringLiteral("/x11-desktop-popover.png"));

    // Another window takes the focus: the popover closes and locks.
    model.setSettingsUnlocked(true);
    const qint64 xterm = gDesk->spawn(QStringLiteral("xterm"),
                                      {QStringLiteral("-T"), QStringLiteral("other-window")});
    QVERIFY(xterm > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!windowId(QStringLiteral("other-window")).isEmpty(), 10000);
    gDesk->run(QStringLiteral("wmctrl"), {QStringLiteral("-a"), QStringLiteral("other-window")});
    QTRY_VERIFY_WITH_TIMEOUT(!popover.isShown(), 5000);
    QVERIFY(!model.settingsUnlocked());
    gDesk->stopSpawned(xterm);
}

void TestPopoverX11::clickingTheIconAgainCloses() {
    test::TempHome home;
    AppModel model(home.configDir());
    QSystemTrayIcon icon(dotIcon());
    icon.show();
    // Docked: the tray host has given the icon its place in the panel.
    QTRY_VERIFY_WITH_TIMEOUT(icon.geometry().y() > 0, 10000);
    X11PopupHints hints;
    SettingsPopoverController popover(model, {}, &hints);
    // As the shell wires it: a click on the icon toggles the popover.
    int clicks = 0;
    connect(&icon, &QSystemTrayIcon::activated, &popover, [&](QSystemTrayIcon::ActivationReason r) {
        if (r != QSystemTrayIcon::Trigger) return;
        ++clicks;
        popover.toggle(&icon);
    });
    const QPoint centre = icon.geometry().center();
    const auto clickIcon = [&] {
        // Apart enough not to make a double click, which the shell does not treat as a toggle.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        gDesk->run(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(centre.x()),
                    QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
    };

    clickIcon();
    QTRY_VERIFY_WITH_TIMEOUT(popover.isShown(), 5000);
    QTRY_VERIFY(popover.window()->isActive());
    clickIcon();
    QTRY_COMPARE_WITH_TIMEOUT(clicks, 2, 5000);
    // Whichever came first, the lost focus or the toggle, it is closed and stays closed.
    QTRY_VERIFY(!popover.isShown());
    QTest::qWait(400);
    QVERIFY(!popover.isShown());

    clickIcon();
    QTRY_COMPARE_WITH_TIMEOUT(clicks, 3, 5000);
    QTRY_VERIFY(popover.isShown());
}

void TestPopoverX11::permissionWindowAsTheWindowManagerSeesIt() {
    test::TempHome home;
    AppModel model(home.configDir());
    Translations translations(model);
    MissingAccess access;
    PermissionWindowController controller(model, access);
    controller.show();
    QQuickWindow* w = controller.window();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QString id;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(id = windowId(QStringLiteral("Corvane — Permission required"))).isEmpty(), 5000);
    QString props;
    QCOMPARE(gDesk->run(QStringLiteral("xprop"), {QStringLiteral("-id"), id}, &props), 0);
    QVERIFY2(props.contains(QLatin1String("_NET_WM_STATE_ABOVE")), qPrintable(props));
    // Fixed size: the minimum and the maximum the window manager is told are the same.
    const auto size = QStringLiteral("%1 by %2").arg(w->width()).arg(w->height());
    QVERIFY2(props.contains(QStringLiteral("program specified minimum size: ") + size),
             qPrintable(props));
    QVERIFY2(props.contains(QStringLiteral("program specified maximum size: ") + size),
             qPrintable(props));
    // Centred on the screen.
    const QRect available = w->screen()->availableGeometry();
    QVERIFY(qAbs(w->geometry().center().x() - available.center().x()) <= 2);
    QVERIFY(test::saveShot(w, QStringLiteral("x11-permission-window")));
    gDesk->screenshot(test::artifactDir() + QStringLiteral("/x11-desktop-permission.png"));
}

int main(int argc, char** argv) {
    corva::test::TestDesktop desk({.tray = corva::test::TestDesktop::Tray::Tint2});
    if (!desk.ok()) {
        std::fprintf(stderr, "test desktop: %s\n", qPrintable(desk.error()));
        return 1;
    }
    desk.applyToThisProcess();
    qputenv("QT_QPA_PLATFORM", "xcb");
    gDesk = &desk;
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestPopoverX11 tc;
    const int rc = QTest::qExec(&tc, argc, argv);
    gDesk = nullptr;
    return rc;
}

#include "tst_popover_x11.moc"
