// The window-access window: shown while observation is missing, watched every 2 s until it is
// there, reused by every later show().

#include <QDesktopServices>
#include <QQuickView>
#include <QTest>

#include "SettingsTestSupport.h"
#include "capture/Probes.h"
#include "i18n/Translations.h"
#include "model/AppModel.h"
#include "settings/Theme.h"
#include "settings/views/PermissionWindowController.h"

using namespace corva;
using test::findItem;
using test::text;
using test::Trigger;

Q_DECLARE_METATYPE(corva::test::Trigger)

namespace {

// Window access as the test says it is.
class ScriptedAccess : public WindowAccess {
  public:
    bool trusted = false;
    int asked = 0;
    bool isTrusted() override {
        ++asked;
        return trusted;
    }
};

class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

struct Rig {
    test::TempHome home;
    AppModel model{home.configDir()};
    Translations translations{model};
    ScriptedAccess access;
    PermissionWindowController controller{model, access};

    QQuickItem* item(const QString& name) const { return findItem(controller.window(), name); }
};

// The watch polls every 2 s; give it two rounds.
constexpr int kWatchTimeoutMs = 5000;

}  // namespace

class TestPermissionWindow : public QObject {
    Q_OBJECT

  private slots:
    void cleanupTestCase() { test::releaseQmlEngine(); }
    void initTestCase() { test::setDarkPalette(false); }

    void showsAndClosesOnceAccessArrives();
    void watchGoesOnAfterTheUserClosesIt();
    void sameWindowIsReused();
    void titleKeepsItsLanguageBodyFollows();
    void grantedStatusLine();
    void helpButtonOpensTheHelpPage();
    void helpButtonFromTheKeyboardAndScreenReader_data();
    void helpButtonFromTheKeyboardAndScreenReader();
    void stepsOfTheDesktop_data();
    void stepsOfTheDesktop();
    void screenshots_data();
    void screenshots();
};

void TestPermissionWindow::showsAndClosesOnceAccessArrives() {
    Rig rig;
    QVERIFY(!rig.controller.window());
    rig.controller.show();
    QQuickWindow* w = rig.controller.window();
    QVERIFY(w);
    QVERIFY(rig.controller.isWindowVisible());
    QVERIFY(w->flags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!w->flags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!w->flags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(w->minimumSize(), w->size());
    QCOMPARE(w->maximumSize(), w->size());
    QCOMPARE(w->width(), 420);

    // Still missing: the watch keeps the model current and leaves the window up.
    rig.model.setAccessibilityOK(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.access.asked >= 1, kWatchTimeoutMs);
    QVERIFY(!rig.model.accessibilityOK());
    QVERIFY(rig.controller.isWindowVisible());

    rig.access.trusted = true;
    QTRY_VERIFY_WITH_TIMEOUT(!rig.controller.isWindowVisible(), kWatchTimeoutMs);
    QVERIFY(rig.model.accessibilityOK());
    // Closed for good: the watch has stopped.
    const int asked = rig.access.asked;
    QTest::qWait(2300);
    QCOMPARE(rig.access.asked, asked);
}

void TestPermissionWindow::watchGoesOnAfterTheUserClosesIt() {
    Rig rig;
    rig.controller.show();
    rig.controller.window()->close();  // the close button
    QVERIFY(!rig.controller.isWindowVisible());
    rig.access.trusted = true;
    QTRY_VERIFY_WITH_TIMEOUT(rig.model.accessibilityOK(), kWatchTimeoutMs);
    QVERIFY(!rig.controller.isWindowVisible());
}

void TestPermissionWindow::sameWindowIsReused() {
    Rig rig;
    rig.controller.show();
    QQuickWindow* first = rig.controller.window();
    rig.controller.show();
    QCOMPARE(rig.controller.window(), first);
    rig.controller.close();
    QVERIFY(!rig.controller.isWindowVisible());
    // Revoked later: the same window comes back.
    rig.controller.show();
    QCOMPARE(rig.controller.window(), first);
    QVERIFY(rig.controller.isWindowVisible());
}

void TestPermissionWindow::titleKeepsItsLanguageBodyFollows() {
    Rig rig;
    rig.model.setLanguage(QStringLiteral("pt"));
    rig.controller.show();
    QQuickWindow* w = rig.controller.window();
    QCOMPARE(w->title(), QStringLiteral("Corvane — Permissão necessária"));
    QVERIFY(text(rig.item("explanation")).contains(QStringLiteral("<b>acesso às janelas</b>")));
    QCOMPARE(text(rig.item("statusText")),
             QStringLiteral("Aguardando a permissão… esta janela fecha sozinha."));

    rig.model.setLanguage(QStringLiteral("en"));
    QTRY_COMPARE(text(rig.item("statusText")),
                 QStringLiteral("Waiting for the permission… this window closes by itself."));
    QVERIFY(text(rig.item("explanation"))
                .startsWith(QStringLiteral("Corvane needs <b>window access</b>")));
    QCOMPARE(w->title(), QStringLiteral("Corvane — Permissão necessária"));
    // The longer or shorter text still fits: the window follows its content.
    QTRY_COMPARE(w->height(), qRound(qobject_cast<QQuickView*>(w)->rootObject()->height()));
}

void TestPermissionWindow::grantedStatusLine() {
    Rig rig;
    rig.controller.show();
    QCOMPARE(rig.item("statusDot")->property("color").value<QColor>(), Theme::yellow());
    // The sampler may see the grant before the watch does.
    rig.model.setAccessibilityOK(true);
    QCOMPARE(text(rig.item("statusText")), QStringLiteral("Permission granted — thank you!"));
    QCOMPARE(rig.item("statusDot")->property("color").value<QColor>(), Theme::green());
}

void TestPermissionWindow::helpButtonOpensTheHelpPage() {
    UrlCatcher urls;
    Rig rig;
    rig.controller.show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.controller.window()));
    test::click(rig.item("openHelpButton"));
    QCOMPARE(urls.opened.size(), 1);
    const QString page = urls.opened.first().toLocalFile();
    QVERIFY(page.endsWith(QLatin1String("/help/window-access.html")));
    QFile f(page);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    // Both languages, both naming the way out.
    QVERIFY(html.contains(QStringLiteral("Acesso às janelas")));
    QVERIFY(html.contains(QStringLiteral("Window access")));
    QVERIFY(html.count(QStringLiteral("X11")) >= 2);
    // GNOME's one step, in both languages.
    QVERIFY(html.contains(QStringLiteral("No GNOME")));
    QVERIFY(html.contains(QStringLiteral("On GNOME")));
}

void TestPermissionWindow::helpButtonFromTheKeyboardAndScreenReader_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Trigger>("how");
    for (Trigger how : {Trigger::space, Trigger::enter, Trigger::accessiblePress}) {
        QTest::addRow("en, %s", test::triggerName(how)) << "en"
                                                        << "Open help" << how;
        QTest::addRow("pt, %s", test::triggerName(how)) << "pt"
                                                        << "Abrir a ajuda" << how;
    }
}

// The window's one control: Tab reaches it, Space, Return and a screen reader's press open the
// help as a click does, and it is a button named in the chosen language.
void TestPermissionWindow::helpButtonFromTheKeyboardAndScreenReader() {
    QFETCH(QString, language);
    QFETCH(QString, name);
    QFETCH(Trigger, how);
    UrlCatcher urls;
    Rig rig;
    rig.model.setLanguage(language);
    rig.controller.show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.controller.window()));
    QQuickItem* button = rig.item("openHelpButton");
    QQuickItem* target = test::focusTarget(button);
    QVERIFY2(target, "nothing in the button takes the focus");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(target);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), name);

    test::trigger(button, how);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(urls.opened.size(), 1);
    QVERIFY(urls.opened.first().toLocalFile().endsWith(QLatin1String("/help/window-access.html")));
}

void TestPermissionWindow::stepsOfTheDesktop_data() {
    using Steps = PermissionWindowController::Steps;
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("step2");
    QTest::newRow("x11-en") << Steps::X11Session << "en"
                            << "Log out and, on the login screen, choose the X11 (Xorg) session";
    QTest::newRow("x11-pt")
        << Steps::X11Session << "pt"
        << "Encerre a sessão e, na tela de entrada, escolha a sessão X11 (Xorg)";
    QTest::newRow("gnome-en") << Steps::LogInAgain << "en"
                              << "Log out once: GNOME loads Corvane's extension at the next login";
    QTest::newRow("gnome-pt")
        << Steps::LogInAgain << "pt"
        << "Encerre a sessão uma vez: o GNOME carrega a extensão do Corvane na próxima entrada";
}

void TestPermissionWindow::stepsOfTheDesktop() {
    QFETCH(PermissionWindowController::Steps, steps);
    QFETCH(QString, language);
    QFETCH(QString, step2);
    Rig rig;
    rig.model.setLanguage(language);
    rig.controller.setSteps(steps);
    rig.controller.show();
    QCOMPARE(text(rig.item("step2Text")), step2);
    // A desktop told later (the window exists already) changes the text too.
    const auto other = steps == PermissionWindowController::Steps::X11Session
                           ? PermissionWindowController::Steps::LogInAgain
                           : PermissionWindowController::Steps::X11Session;
    rig.controller.setSteps(other);
    QVERIFY(text(rig.item("step2Text")) != step2);
}

void TestPermissionWindow::screenshots_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("granted");
    for (bool dark : {false, true})
        for (const char* lang : {"en", "pt"})
            QTest::addRow("%s-%s", dark ? "dark" : "light", lang) << dark << lang << false;
    QTest::newRow("light-en-granted") << false << "en" << true;
}

void TestPermissionWindow::screenshots() {
    QFETCH(bool, dark);
    QFETCH(QString, language);
    QFETCH(bool, granted);
    test::setDarkPalette(dark);
    Rig rig;
    rig.model.setLanguage(language);
    rig.model.setAccessibilityOK(granted);
    rig.controller.show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.controller.window()));
    QVERIFY(test::saveShot(rig.controller.window(),
                           QStringLiteral("permission-%1-%2%3")
                               .arg(dark ? "dark" : "light", language,
                                    granted ? QStringLiteral("-granted") : QString())));
    test::setDarkPalette(false);
}

QTEST_MAIN(TestPermissionWindow)
#include "tst_permission_window.moc"
