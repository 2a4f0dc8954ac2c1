// The popover controller: when opening asks for authorization, what closing does, where the
// popover goes, and a real sign-in through the gate against the development server.

#include <openssl/evp.h>

#include <QApplication>
#include <QCursor>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <memory>

#include "PromptDriver.h"
#include "SettingsTestSupport.h"
#include "i18n/Translations.h"
#include "model/AppModel.h"
#include "platform/linux/PolkitAdminCheck.h"
#include "settings/views/QmlHost.h"
#include "settings/views/SettingsBridge.h"
#include "settings/views/SettingsPopoverController.h"
#include "shell/AuthorizationGate.h"

using namespace corva;
using test::findItem;
using test::shown;
using test::text;

namespace {

// A verifier for `typed`, made the way the server makes them.
Passcode makePasscode(const QByteArray& typed) {
    const QByteArray salt("0123456789abcdef");
    QByteArray hash(32, '\0');
    PKCS5_PBKDF2_HMAC(typed.constData(), int(typed.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                      1000, EVP_sha256(), int(hash.size()),
                      reinterpret_cast<unsigned char*>(hash.data()));
    return Passcode{QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()),
                    1000};
}

struct Rig {
    test::TempHome home;
    AppModel model{home.configDir()};
    Translations translations{model};
    QSystemTrayIcon icon;
    // As the shell wires it: the agent's one gate, asking polkit when there is no passcode.
    PolkitAdminCheck admin;
    AuthorizationGate gate{model, admin};
    SettingsPopoverController popover{
        model, [this](const QString& reason) { return gate.ask(reason, AdminAction::settings); }};

    void configure(bool withPasscode) {
        // Nothing listens on port 1, so identity refreshes fail quietly.
        model.setServerURL(QStringLiteral("http://127.0.0.1:1"));
        model.setApiKey(QStringLiteral("key-1"));
        if (withPasscode) model.setPasscode(makePasscode("4321"));
    }
    QQuickItem* item(const QString& name) const { return findItem(popover.window(), name); }
};

}  // namespace

class TestPopover : public QObject {
    Q_OBJECT

  private slots:
    void cleanupTestCase() { test::releaseQmlEngine(); }
    void initTestCase() {
        // No polkit here: the administrator check must fail, never hang.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/corva-test-system-bus");
        SettingsBridge::setSystemMarkerPath(QStringLiteral("/nonexistent/marker.desktop"));
    }

    void withoutIconNothingHappens();
    void unconfiguredOpensOnTheGateWithoutAsking();
    void configuredAsksEveryTime_data();
    void configuredAsksEveryTime();
    void refusedPasscodeKeepsItClosed();
    void withoutPasscodeAsksAnAdministrator();
    void focusLossCloses();
    void escapeCloses();
    void placedNearThePointerAndOnScreen();
    void gateKeepsItsFieldsAcrossClosing();
    void signInSwitchesToTabsWithoutClosing();
};

void TestPopover::withoutIconNothingHappens() {
    Rig rig;
    rig.popover.toggle(nullptr);
    QVERIFY(!rig.popover.window());
    QVERIFY(!rig.popover.isShown());
    // No window yet, so no QML engine either (this runs first in the process).
    QVERIFY(!QmlHost::hasEngine());
    rig.popover.toggle(&rig.icon);
    QVERIFY(QmlHost::hasEngine());
    QVERIFY(QTest::qWaitForWindowExposed(rig.popover.window()));
    QCOMPARE(rig.popover.window()->rendererInterface()->graphicsApi(),
             QSGRendererInterface::Software);
}

void TestPopover::unconfiguredOpensOnTheGateWithoutAsking() {
    Rig rig;
    test::PromptDriver prompts({});
    QSignalSpy shownSpy(&rig.popover, &SettingsPopoverController::shownChanged);
    rig.popover.toggle(&rig.icon);
    QVERIFY(rig.popover.isShown());
    QVERIFY(prompts.seen.isEmpty());
    QVERIFY(!rig.model.settingsUnlocked());
    QVERIFY(shown(rig.item("gate")));
    QCOMPARE(rig.popover.window()->width(), 380);
    QVERIFY(rig.popover.window()->flags().testFlag(Qt::FramelessWindowHint));

    rig.popover.toggle(&rig.icon);
    QVERIFY(!rig.popover.isShown());
    QCOMPARE(shownSpy.count(), 2);
    QVERIFY(prompts.seen.isEmpty());
}

void TestPopover::configuredAsksEveryTime_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("reason");
    QTest::newRow("en") << "en"
                        << "Corvane password"
                        << "Opening Corvane Settings requires authorization.";
    QTest::newRow("pt") << "pt"
                        << "Senha do Corvane"
                        << "Abrir os Ajustes do Corvane exige autorização.";
}

void TestPopover::configuredAsksEveryTime() {
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, reason);
    Rig rig;
    rig.model.setLanguage(language);
    rig.configure(true);
    test::PromptDriver prompts({QStringLiteral("4321"), QStringLiteral("4321")});

    rig.popover.toggle(&rig.icon);
    QCOMPARE(prompts.seen.size(), 1);
    QCOMPARE(prompts.seen[0].title, title);
    QCOMPARE(prompts.seen[0].text, reason);
    QVERIFY(rig.popover.isShown());
    QVERIFY(rig.model.settingsUnlocked());
    QVERIFY(rig.item("connectionTab"));

    // Closing asks nothing and locks again.
    rig.popover.toggle(&rig.icon);
    QVERIFY(!rig.popover.isShown());
    QVERIFY(!rig.model.settingsUnlocked());
    QCOMPARE(prompts.seen.size(), 1);

    QQuickWindow* first = rig.popover.window();
    rig.popover.toggle(&rig.icon);
    QCOMPARE(prompts.seen.size(), 2);
    QVERIFY(rig.popover.isShown());
    QCOMPARE(rig.popover.window(), first);

    // Any way of closing locks: here the window's own close.
    rig.popover.window()->close();
    QVERIFY(!rig.model.settingsUnlocked());
}

void TestPopover::refusedPasscodeKeepsItClosed() {
    Rig rig;
    rig.configure(true);
    {
        test::PromptDriver prompts({std::nullopt});
        rig.popover.toggle(&rig.icon);
        QCOMPARE(prompts.seen.size(), 1);
        QVERIFY(!rig.popover.isShown());
        QVERIFY(!rig.model.settingsUnlocked());
    }
    {
        // Three wrong entries: the second and third say so, then it gives up.
        test::PromptDriver prompts({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        rig.popover.toggle(&rig.icon);
        QCOMPARE(prompts.seen.size(), 3);
        QCOMPARE(prompts.seen[1].text, QStringLiteral("Wrong password. Try again."));
        QVERIFY(!rig.popover.isShown());
        QVERIFY(!rig.model.settingsUnlocked());
    }
}

void TestPopover::withoutPasscodeAsksAnAdministrator() {
    Rig rig;
    rig.configure(false);
    test::PromptDriver prompts({});
    rig.popover.toggle(&rig.icon);
    QVERIFY(prompts.seen.isEmpty());
    QVERIFY(!rig.popover.isShown());
    QVERIFY(!rig.model.settingsUnlocked());
}

void TestPopover::focusLossCloses() {
    Rig rig;
    rig.popover.toggle(&rig.icon);
    QVERIFY(rig.popover.isShown());
    QTRY_VERIFY(rig.popover.window()->isActive());
    rig.model.setSettingsUnlocked(true);  // as after a sign-in

    QWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    QTRY_VERIFY(!rig.popover.isShown());
    QVERIFY(!rig.model.settingsUnlocked());
}

void TestPopover::escapeCloses() {
    Rig rig;
    rig.popover.toggle(&rig.icon);
    QVERIFY(QTest::qWaitForWindowActive(rig.popover.window()));
    rig.model.setSettingsUnlocked(true);
    QTest::keyClick(rig.popover.window(), Qt::Key_Escape);
    QVERIFY(!rig.popover.isShown());
    QVERIFY(!rig.model.settingsUnlocked());

    // From inside a field of the gate too.
    rig.popover.toggle(&rig.icon);
    QVERIFY(QTest::qWaitForWindowActive(rig.popover.window()));
    QQuickItem* email = findItem(rig.item("emailField"), "input");
    QVERIFY(email->hasActiveFocus());
    QTest::keyClick(rig.popover.window(), Qt::Key_Escape);
    QVERIFY(!rig.popover.isShown());
}

void TestPopover::placedNearThePointerAndOnScreen() {
    Rig rig;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The offscreen tray has no geometry, like a StatusNotifierItem host: the pointer counts.
    QVERIFY(rig.icon.geometry().isEmpty());
    QCursor::setPos(available.center());
    rig.popover.toggle(&rig.icon);
    QQuickWindow* w = rig.popover.window();
    QCOMPARE(w->x(), available.center().x() - 190);
    QVERIFY(w->y() > available.center().y() || w->y() + w->height() < available.center().y());
    rig.popover.toggle(&rig.icon);

    QCursor::setPos(available.right(), available.bottom());
    rig.popover.toggle(&rig.icon);
    QVERIFY(available.contains(w->geometry()));
}

void TestPopover::gateKeepsItsFieldsAcrossClosing() {
    Rig rig;
    rig.popover.toggle(&rig.icon);
    QQuickItem* root = qobject_cast<QQuickView*>(rig.popover.window())->rootObject();
    root->setProperty("gateEmail", "ana@example.com");
    root->setProperty("gateError", "Incorrect e-mail or password.");
    rig.popover.toggle(&rig.icon);
    rig.popover.toggle(&rig.icon);
    QCOMPARE(root->property("gateEmail").toString(), QStringLiteral("ana@example.com"));
    QCOMPARE(text(rig.item("gateError")), QStringLiteral("Incorrect e-mail or password."));
}

void TestPopover::signInSwitchesToTabsWithoutClosing() {
    Rig rig;
    test::DevServerProcess server;
    QVERIFY2(server.start({}, false), qPrintable(server.error()));
    rig.model.setServerURL(server.url());  // stored, not configured: no key yet
    QVERIFY(!rig.model.configured());

    rig.popover.toggle(&rig.icon);
    QVERIFY(shown(rig.item("gate")));
    QQuickItem* root = qobject_cast<QQuickView*>(rig.popover.window())->rootObject();
    root->setProperty("gateEmail", QString::fromLatin1(test::kEmail));
    root->setProperty("gatePassword", QString::fromLatin1(test::kPassword));
    test::click(rig.item("signInButton"));

    QTRY_VERIFY(rig.item("connectionTab"));
    QVERIFY(rig.popover.isShown());
    QVERIFY(rig.model.settingsUnlocked());
    QVERIFY(rig.model.configured());
    // The e-mail stays for next time; the password does not.
    QCOMPARE(root->property("gateEmail").toString(), QString::fromLatin1(test::kEmail));
    QCOMPARE(root->property("gatePassword").toString(), QString());
    QTRY_VERIFY(rig.model.connectedAs().startsWith(QStringLiteral("Ana Lima · ")));
    QTRY_VERIFY(shown(rig.item("identityRow")));
    QCOMPARE(text(findItem(rig.item("identityRow"), "value")), rig.model.connectedAs());
    QVERIFY(test::saveShot(rig.popover.window(), QStringLiteral("popover-after-sign-in")));

    // Now enrolled: reopening needs an authorization, refused here (no administrator check).
    rig.popover.toggle(&rig.icon);
    QVERIFY(!rig.model.settingsUnlocked());
    test::PromptDriver prompts({});
    rig.popover.toggle(&rig.icon);
    QVERIFY(!rig.popover.isShown());
}

QTEST_MAIN(TestPopover)
#include "tst_popover.moc"
