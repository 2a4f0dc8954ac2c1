// The popover's QML content against a real model: sign-in gate, tabs, rows and texts in both
// languages, rendered offscreen with the software scene graph.

#include <QtQuickTest/quicktest.h>
#include <QAccessible>
#include <QDateTime>
#include <QDesktopServices>
#include <QQuickView>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#include "SettingsTestSupport.h"
#include "corva/BuildConfig.h"
#include "i18n/Translations.h"
#include "model/AppModel.h"
#include "settings/Theme.h"
#include "settings/views/QmlHost.h"
#include "settings/views/SettingsBridge.h"

using namespace corva;
using test::findItem;
using test::shown;
using test::text;
using test::Trigger;

Q_DECLARE_METATYPE(corva::test::Trigger)

namespace {

// Catches what the views ask the desktop to open, instead of starting a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    UrlCatcher() {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~UrlCatcher() override {
        for (const char* scheme : {"file", "https", "http"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

void typeText(QWindow* window, const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(window, *c);
}

// One model with its own home and language keeper, and the popover's content on it.
struct Rig {
    test::TempHome home;
    AppModel model{home.configDir()};
    Translations translations{model};
    SettingsBridge bridge{model};
    std::unique_ptr<QQuickView> view;

    bool open() {
        view.reset(QmlHost::createView(
            QStringLiteral("SettingsView.qml"),
            {{QStringLiteral("app"), QVariant::fromValue(static_cast<QObject*>(&model))},
             {QStringLiteral("actions"), QVariant::fromValue(static_cast<QObject*>(&bridge))}}));
        if (!view) return false;
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }
    QQuickItem* root() const { return view->rootObject(); }
    QQuickItem* item(const QString& name) const { return findItem(root(), name); }
    // Unlocks the settings (as an authorised opening does) and picks a tab.
    void showTab(int index) {
        model.setSettingsUnlocked(true);
        settle();
        if (index > 0) test::click(item(QStringLiteral("tabButton%1").arg(index)));
        settle();
    }
    // Lets the queued identity refresh run and the window follow the content's size.
    void settle() {
        QCoreApplication::processEvents();
        QVERIFY(QQuickTest::qWaitForPolish(view.get()));
        QTRY_COMPARE(view->height(), qRound(root()->height()));
    }
    QString rowValue(const QString& row) const { return text(findItem(item(row), "value")); }
    QString rowKey(const QString& row) const { return text(findItem(item(row), "key")); }
};

}  // namespace

class TestSettingsViews : public QObject {
    Q_OBJECT

  private slots:
    void cleanupTestCase() { test::releaseQmlEngine(); }
    void initTestCase() {
        test::setDarkPalette(false);
        SettingsBridge::setSystemMarkerPath(QStringLiteral("/nonexistent/marker.desktop"));
    }

    void gateButtonEnabledRule_data();
    void gateButtonEnabledRule();
    void returnSignsInWithBusyTitleAndShowsTheError();
    void failureText_data();
    void failureText();
    void signInServer();
    void signUpLinkOpensTheBuiltInPage();

    void tabSelection_data();
    void tabSelection();
    void everyUnlockStartsOnConnection();
    void connectionTab_data();
    void connectionTab();
    void disconnectReturnsToTheGate();
    void identityIsShownAsPlainText();
    void longValuesShrinkThenTruncate_data();
    void longValuesShrinkThenTruncate();

    void rel_data();
    void rel();
    void statusRows();
    void lastSyncStaysCurrentWhileShown();
    void grantOnlyWhileMissingAndOpensHelp();

    void languageButtons_data();
    void languageButtons();
    void languageChoiceRetranslatesOpenView();
    void startAtLoginRowFollowsMarker_data();
    void startAtLoginRowFollowsMarker();

    void tabOrder_data();
    void tabOrder();
    void arrowsMoveWithinAGroup_data();
    void arrowsMoveWithinAGroup();
    void keysAndScreenReaderDoWhatAClickDoes_data();
    void keysAndScreenReaderDoWhatAClickDoes();
    void accessibleNamesAndRoles_data();
    void accessibleNamesAndRoles();
    void accessibleStatesFollowTheModel();

    void screenshots_data();
    void screenshots();
};

void TestSettingsViews::gateButtonEnabledRule_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("both empty") << ""
                                << "" << false << false;
    QTest::newRow("no password") << "a@b.c"
                                 << "" << false << false;
    QTest::newRow("no e-mail") << ""
                               << "pw" << false << false;
    QTest::newRow("both filled") << "a@b.c"
                                 << "pw" << false << true;
    QTest::newRow("spaces count") << " "
                                  << " " << false << true;
    QTest::newRow("busy") << "a@b.c"
                          << "pw" << true << false;
}

void TestSettingsViews::gateButtonEnabledRule() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, busy);
    QFETCH(bool, enabled);
    Rig rig;
    QVERIFY(rig.open());
    QVERIFY(shown(rig.item("gate")));
    rig.root()->setProperty("gateEmail", email);
    rig.root()->setProperty("gatePassword", password);
    rig.root()->setProperty("gateBusy", busy);
    QQuickItem* button = rig.item("signInButton");
    QCOMPARE(button->isEnabled(), enabled);
    // The capsule fades to half when the button cannot be used.
    QCOMPARE(button->childItems().first()->opacity(), enabled ? 1.0 : 0.5);
    QCOMPARE(
        text(rig.item("signInTitle")),
        busy ? QStringLiteral("Signing in…") : QStringLiteral("Sign in and enroll this computer"));

    // A click on a disabled button starts nothing.
    if (!enabled) {
        test::click(button);
        QCOMPARE(rig.root()->property("gateBusy").toBool(), busy);
    }
}

// A loopback server that accepts connections and answers nothing until told to drop them, so
// a sign-in stays in flight exactly as long as the test wants.
class HeldServer : public QObject {
  public:
    HeldServer() {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                held_ << s;
                if (dropping_) dropAll();
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    int held() const { return int(held_.size()); }
    // Drops what is held and, until hold() is called again, every new connection too (the
    // client retries a request whose connection closed before any answer).
    void dropAll() {
        dropping_ = true;
        for (QTcpSocket* s : std::as_const(held_)) s->abort();
        qDeleteAll(held_);
        held_.clear();
    }
    void hold() { dropping_ = false; }

  private:
    QTcpServer server_;
    QList<QTcpSocket*> held_;
    bool dropping_ = false;
};

void TestSettingsViews::returnSignsInWithBusyTitleAndShowsTheError() {
    Rig rig;
    HeldServer server;
    rig.model.setServerURL(server.url());
    QVERIFY(rig.open());
    QQuickItem* email = findItem(rig.item("emailField"), "input");
    QQuickItem* password = findItem(rig.item("passwordField"), "input");
    QVERIFY(email->hasActiveFocus());  // where the gate puts it
    typeText(rig.view.get(), "ana@example.com");
    QTest::keyClick(rig.view.get(), Qt::Key_Tab);  // on to the password
    QVERIFY(password->hasActiveFocus());
    typeText(rig.view.get(), "wrong");
    QCOMPARE(rig.root()->property("gatePassword").toString(), QStringLiteral("wrong"));
    QVERIFY(rig.item("signInButton")->isEnabled());

    QTest::keyClick(rig.view.get(), Qt::Key_Return);
    QTRY_COMPARE(server.held(), 1);
    QCOMPARE(text(rig.item("signInTitle")), QStringLiteral("Signing in…"));
    QVERIFY(!rig.item("signInButton")->isEnabled());
    QVERIFY(!shown(rig.item("gateError")));
    // Busy: Return again starts nothing.
    QTest::keyClick(rig.view.get(), Qt::Key_Return);
    QTest::qWait(50);
    QCOMPARE(server.held(), 1);

    server.dropAll();  // the login exchange fails
    QTRY_VERIFY(shown(rig.item("gateError")));
    QCOMPARE(text(rig.item("gateError")), QStringLiteral("Incorrect e-mail or password."));
    QCOMPARE(text(rig.item("signInTitle")), QStringLiteral("Sign in and enroll this computer"));
    QVERIFY(rig.item("signInButton")->isEnabled());
    // The fields keep what was typed, and the settings stay locked.
    QCOMPARE(rig.root()->property("gateEmail").toString(), QStringLiteral("ana@example.com"));
    QCOMPARE(rig.root()->property("gatePassword").toString(), QStringLiteral("wrong"));
    QVERIFY(!rig.model.settingsUnlocked());

    // The next attempt removes the old error at once.
    server.hold();
    QTest::keyClick(rig.view.get(), Qt::Key_Return);
    QVERIFY(!shown(rig.item("gateError")));
    QTRY_COMPARE(server.held(), 1);
    server.dropAll();
    QTRY_VERIFY(shown(rig.item("gateError")));
}

void TestSettingsViews::failureText_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QVariant>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no message, en") << "en" << QVariant() << "Could not sign in.";
    QTest::newRow("no message, pt") << "pt" << QVariant() << "Não foi possível entrar.";
    QTest::newRow("empty message") << "en" << QVariant(QString()) << "Could not sign in.";
    QTest::newRow("message kept as it is")
        << "pt" << QVariant("Endereço inválido.") << "Endereço inválido.";
}

void TestSettingsViews::failureText() {
    QFETCH(QString, language);
    QFETCH(QVariant, message);
    QFETCH(QString, shown);
    Rig rig;
    rig.model.setLanguage(language);
    QVERIFY(rig.open());
    rig.root()->setProperty("gateBusy", true);
    emit rig.bridge.signInDone(false, message);
    QCOMPARE(rig.root()->property("gateBusy").toBool(), false);
    QVERIFY(test::shown(rig.item("gateError")));
    QCOMPARE(text(rig.item("gateError")), shown);
}

void TestSettingsViews::signInServer() {
    Rig rig;
    QCOMPARE(rig.bridge.signInServer(), QString::fromUtf8(build::kDefaultServerURL));
    rig.model.setServerURL(QStringLiteral("http://127.0.0.1:8443"));
    QCOMPARE(rig.bridge.signInServer(), QStringLiteral("http://127.0.0.1:8443"));
}

void TestSettingsViews::signUpLinkOpensTheBuiltInPage() {
    UrlCatcher urls;
    Rig rig;
    rig.model.setServerURL(QStringLiteral("http://127.0.0.1:9"));  // not where sign-up goes
    QVERIFY(rig.open());
    test::click(rig.item("signUpLink"));
    QCOMPARE(urls.opened, QList<QUrl>{QUrl(QString::fromUtf8(build::kSignupURL))});
    QVERIFY(shown(rig.item("gate")));
}

void TestSettingsViews::tabSelection_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("content");
    QTest::newRow("Connection") << 0 << "connectionTab";
    QTest::newRow("Status") << 1 << "statusTab";
    QTest::newRow("About") << 2 << "aboutTab";
}

void TestSettingsViews::tabSelection() {
    QFETCH(int, tab);
    QFETCH(QString, content);
    Rig rig;
    QVERIFY(rig.open());
    rig.showTab(0);
    QVERIFY(!shown(rig.item("gate")));
    test::click(rig.item(QStringLiteral("tabButton%1").arg(tab)));
    for (int i = 0; i < 3; ++i) {
        QQuickItem* segment = rig.item(QStringLiteral("tabButton%1").arg(i));
        QQuickItem* label = findItem(segment, "label");
        const bool selected = i == tab;
        QCOMPARE(segment->property("color").value<QColor>(),
                 selected ? Theme::accent() : QColor(Qt::transparent));
        QCOMPARE(label->property("color").value<QColor>(),
                 selected ? Theme::onAccent() : Theme::tx2());
    }
    for (const char* name : {"connectionTab", "statusTab", "aboutTab"}) {
        QCOMPARE(rig.item(name) != nullptr, content == QLatin1String(name));
    }
}

void TestSettingsViews::everyUnlockStartsOnConnection() {
    Rig rig;
    QVERIFY(rig.open());
    rig.showTab(2);
    QVERIFY(rig.item("aboutTab"));
    rig.model.setSettingsUnlocked(false);
    QVERIFY(shown(rig.item("gate")));
    rig.model.setSettingsUnlocked(true);
    QVERIFY(rig.item("connectionTab"));
    QVERIFY(!rig.item("aboutTab"));
}

void TestSettingsViews::connectionTab_data() {
    QTest::addColumn<QString>("connectedAs");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("not identified") << "" << false;
    QTest::newRow("identified, offline") << "Ana Lima · ana-pc" << false;
    QTest::newRow("identified, online") << "Ana Lima · ana-pc" << true;
}

void TestSettingsViews::connectionTab() {
    QFETCH(QString, connectedAs);
    QFETCH(bool, reachable);
    Rig rig;
    rig.model.setConnectedAs(connectedAs);
    QVERIFY(rig.open());
    rig.showTab(0);
    // Showing the tab refreshed the identity; unconfigured, that only marks the server away.
    rig.model.setServerReachable(reachable);
    const bool identified = !connectedAs.isEmpty();
    QCOMPARE(shown(rig.item("identityRow")), identified);
    QCOMPARE(shown(rig.item("connectionRow")), identified);
    QCOMPARE(shown(rig.item("disconnectButton")), identified);
    QCOMPARE(shown(rig.item("notConnectedText")), !identified);
    if (!identified) {
        QCOMPARE(text(rig.item("notConnectedText")),
                 QStringLiteral("Not connected yet. Close and sign in with your account."));
        return;
    }
    QCOMPARE(rig.rowKey("identityRow"), QStringLiteral("This computer"));
    QCOMPARE(rig.rowValue("identityRow"), connectedAs);
    QVERIFY(!shown(findItem(rig.item("identityRow"), "dot")));
    QCOMPARE(rig.rowValue("connectionRow"),
             reachable ? QStringLiteral("Connected") : QStringLiteral("Offline"));
    QCOMPARE(findItem(rig.item("connectionRow"), "dot")->property("color").value<QColor>(),
             reachable ? Theme::green() : Theme::inactive());
}

void TestSettingsViews::disconnectReturnsToTheGate() {
    Rig rig;
    rig.model.setServerURL(QStringLiteral("http://127.0.0.1:1"));
    rig.model.setApiKey(QStringLiteral("key-1"));
    rig.model.setConnectedAs(QStringLiteral("Ana Lima · ana-pc"));
    QVERIFY(rig.open());
    rig.showTab(0);
    test::click(rig.item("disconnectButton"));
    QTRY_VERIFY(shown(rig.item("gate")));
    QVERIFY(!rig.model.configured());
    QVERIFY(!rig.model.settingsUnlocked());
    QVERIFY(!rig.item("connectionTab"));
    QVERIFY(rig.view->isVisible());
}

// The identity comes from the server; markup in it is shown as it stands, never rendered (a
// rendered <img> would even fetch an address).
void TestSettingsViews::identityIsShownAsPlainText() {
    Rig rig;
    const QString hostile = QStringLiteral("<b>Ana</b><img src=\"http://127.0.0.1:9/x.png\">");
    rig.model.setConnectedAs(hostile);
    QVERIFY(rig.open());
    rig.showTab(0);
    QQuickItem* v = findItem(rig.item("identityRow"), "value");
    QCOMPARE(text(v), hostile);
    // Laid out as the literal characters: as wide as their plain measurement (or cut off).
    const qreal plain = v->property("fullWidth").toReal();
    QVERIFY(v->property("truncated").toBool() ||
            qAbs(v->property("contentWidth").toReal() - plain) < 2);
    QVERIFY(v->property("contentWidth").toReal() > 100);

    rig.model.setConnectedAs(QString());
    rig.root()->setProperty("gateError", "<i>x</i>");
    rig.model.setSettingsUnlocked(false);
    QQuickItem* error = rig.item("gateError");
    QVERIFY(error->property("contentWidth").toReal() > 20);
}

void TestSettingsViews::longValuesShrinkThenTruncate_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("truncated");
    QTest::newRow("fits") << "Ana · pc" << 13 << false;
    QTest::newRow("a little long: shrinks") << "Ana Maria Lima Souza · pc-ana" << -1 << false;
    QTest::newRow("far too long: smallest size, cut off")
        << QString("Ana Maria Lima de Souza Albuquerque · notebook-do-escritorio-central-sp-0042")
        << 10 << true;
}

void TestSettingsViews::longValuesShrinkThenTruncate() {
    QFETCH(QString, value);
    QFETCH(int, pixels);
    QFETCH(bool, truncated);
    Rig rig;
    rig.model.setConnectedAs(value);
    QVERIFY(rig.open());
    rig.showTab(0);
    QQuickItem* v = findItem(rig.item("identityRow"), "value");
    const int size = v->property("font").value<QFont>().pixelSize();
    if (pixels > 0) {
        QCOMPARE(size, pixels);
    } else {
        QVERIFY2(size > 10 && size < 13, qPrintable(QString::number(size)));
    }
    QCOMPARE(v->property("truncated").toBool(), truncated);
    QCOMPARE(v->property("lineCount").toInt(), 1);
    // Never wider than the room between the key and the row's end.
    QVERIFY(v->x() >= findItem(rig.item("identityRow"), "key")->width() + 16);
}

void TestSettingsViews::rel_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");
    const QList<std::tuple<int, const char*, const char*>> cases{{0, "0s ago", "há 0s"},
                                                                 {59, "59s ago", "há 59s"},
                                                                 {60, "1min ago", "há 1min"},
                                                                 {119, "1min ago", "há 1min"},
                                                                 {3600, "60min ago", "há 60min"}};
    for (const auto& [s, en, pt] : cases) {
        QTest::addRow("%d s, en", s) << "en" << s << QString::fromUtf8(en);
        QTest::addRow("%d s, pt", s) << "pt" << s << QString::fromUtf8(pt);
    }
}

void TestSettingsViews::rel() {
    QFETCH(QString, language);
    QFETCH(int, seconds);
    QFETCH(QString, expected);
    Rig rig;
    rig.model.setLanguage(language);
    QVERIFY(rig.open());
    rig.showTab(1);
    // Sub-second parts are cut off, not rounded.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime then = now.addMSecs(-qint64(seconds) * 1000 - 999);
    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(rig.item("statusTab"), "rel", Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, then), Q_ARG(QVariant, now)));
    QCOMPARE(result.toString(), expected);
}

void TestSettingsViews::statusRows() {
    Rig rig;
    QVERIFY(rig.open());
    rig.showTab(1);
    QCOMPARE(rig.rowKey("windowAccessRow"), QStringLiteral("Window access"));
    QCOMPARE(rig.rowValue("trackingRow"), QStringLiteral("Yes"));
    QCOMPARE(rig.rowValue("pendingRow"), QStringLiteral("0"));
    QCOMPARE(rig.rowValue("lastSyncRow"), QStringLiteral("never"));

    rig.model.setPaused(true);
    rig.model.setPending(1234567);
    rig.model.setServerReachable(true);
    rig.model.setLastSync(QDateTime::currentDateTime().addSecs(-185));
    QCOMPARE(rig.rowValue("trackingRow"), QStringLiteral("Paused"));
    QCOMPARE(findItem(rig.item("trackingRow"), "dot")->property("color").value<QColor>(),
             Theme::yellow());
    QCOMPARE(rig.rowValue("pendingRow"), QStringLiteral("1234567"));
    QCOMPARE(rig.rowValue("serverRow"), QStringLiteral("Connected"));
    QCOMPARE(rig.rowValue("lastSyncRow"), QStringLiteral("3min ago"));

    rig.model.setLanguage(QStringLiteral("pt"));
    QTRY_COMPARE(rig.rowValue("lastSyncRow"), QStringLiteral("há 3min"));
    QCOMPARE(rig.rowKey("windowAccessRow"), QStringLiteral("Acesso às janelas"));
    QCOMPARE(rig.rowValue("trackingRow"), QStringLiteral("Pausado"));
    rig.model.setLastSync(std::nullopt);
    QCOMPARE(rig.rowValue("lastSyncRow"), QStringLiteral("nunca"));
}

void TestSettingsViews::lastSyncStaysCurrentWhileShown() {
    Rig rig;
    QVERIFY(rig.open());
    rig.showTab(1);
    // No model change follows the upload: the text must age by itself.
    rig.model.setLastSync(QDateTime::currentDateTime().addSecs(-10));
    const QString first = rig.rowValue("lastSyncRow");
    QVERIFY2(first.endsWith(QLatin1String("s ago")), qPrintable(first));
    QTRY_VERIFY_WITH_TIMEOUT(rig.rowValue("lastSyncRow") != first, 5000);

    // Nothing ticks while nobody can see it.
    QPointer<QObject> clock = rig.root()->findChild<QObject*>(QStringLiteral("relativeTimeClock"));
    QVERIFY(clock);
    QVERIFY(clock->property("running").toBool());
    rig.view->hide();
    QTRY_VERIFY(!clock->property("running").toBool());
    rig.view->show();
    QTRY_VERIFY(clock->property("running").toBool());
    // Another tab: the Status tab is gone, or at least stopped.
    test::click(rig.item(QStringLiteral("tabButton2")));
    QTRY_VERIFY(!clock || !clock->property("running").toBool());
}

void TestSettingsViews::grantOnlyWhileMissingAndOpensHelp() {
    UrlCatcher urls;
    Rig rig;
    QVERIFY(rig.open());
    rig.showTab(1);
    QQuickItem* grant = rig.item("grantButton");
    QVERIFY(shown(grant));
    QCOMPARE(text(findItem(rig.item("windowAccessRow"), "value")), QStringLiteral("Missing"));
    test::click(grant);
    QCOMPARE(urls.opened.size(), 1);
    QVERIFY(urls.opened.first().isLocalFile());
    QVERIFY(urls.opened.first().toLocalFile().endsWith(QLatin1String("/window-access.html")));
    QVERIFY(QFileInfo::exists(urls.opened.first().toLocalFile()));

    rig.model.setAccessibilityOK(true);
    QVERIFY(!rig.item("grantButton"));
    QCOMPARE(rig.rowValue("windowAccessRow"), QStringLiteral("Granted"));
    QCOMPARE(findItem(rig.item("windowAccessRow"), "dot")->property("color").value<QColor>(),
             Theme::green());
}

void TestSettingsViews::languageButtons_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("highlighted");
    QTest::newRow("system") << "system"
                            << "system";
    QTest::newRow("pt") << "pt"
                        << "pt";
    QTest::newRow("en") << "en"
                        << "en";
    QTest::newRow("unknown value") << "fr"
                                   << "";
    QTest::newRow("case matters") << "PT"
                                  << "";
}

void TestSettingsViews::languageButtons() {
    QFETCH(QString, language);
    QFETCH(QString, highlighted);
    Rig rig;
    rig.model.setLanguage(language);
    QVERIFY(rig.open());
    rig.showTab(2);
    for (const char* value : {"system", "pt", "en"}) {
        QQuickItem* button = rig.item(QStringLiteral("langButton_") + value);
        QVERIFY(button);
        const bool on = highlighted == QLatin1String(value);
        QCOMPARE(button->property("selected").toBool(), on);
        QCOMPARE(button->property("color").value<QColor>(),
                 on ? Theme::accent() : QColor(Qt::transparent));
    }
    test::click(rig.item("langButton_en"));
    QCOMPARE(rig.model.language(), QStringLiteral("en"));
}

void TestSettingsViews::languageChoiceRetranslatesOpenView() {
    Rig rig;
    rig.model.setLanguage(QStringLiteral("en"));
    QVERIFY(rig.open());
    rig.showTab(2);
    QCOMPARE(text(findItem(rig.item("tabButton0"), "label")), QStringLiteral("Connection"));
    test::click(rig.item("langButton_pt"));
    QCOMPARE(rig.model.language(), QStringLiteral("pt"));
    QTRY_COMPARE(text(findItem(rig.item("tabButton0"), "label")), QStringLiteral("Conexão"));
    QCOMPARE(text(findItem(rig.item("tabButton2"), "label")), QStringLiteral("Sobre"));
    QCOMPARE(rig.rowKey("versionRow"), QStringLiteral("Versão"));
    QVERIFY(rig.item("aboutTab"));  // still on the same tab

    // Saved with the choice.
    AppModel reread(rig.home.configDir());
    reread.load();
    QCOMPARE(reread.language(), QStringLiteral("pt"));
}

void TestSettingsViews::startAtLoginRowFollowsMarker_data() {
    QTest::addColumn<bool>("marker");
    QTest::newRow("no system-wide entry") << false;
    QTest::newRow("system-wide entry installed") << true;
}

void TestSettingsViews::startAtLoginRowFollowsMarker() {
    QFETCH(bool, marker);
    Rig rig;
    const QString path = rig.home.path() + "/etc-xdg-autostart-entry.desktop";
    if (marker) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    SettingsBridge::setSystemMarkerPath(path);
    QVERIFY(rig.open());
    rig.showTab(2);
    SettingsBridge::setSystemMarkerPath(QStringLiteral("/nonexistent/marker.desktop"));
    QCOMPARE(shown(rig.item("startAtLoginRow")), !marker);
    QVERIFY(shown(rig.item("uuidLine")));
    QCOMPARE(text(rig.item("uuidLine")), QStringLiteral("UUID ") + AppModel::hardwareUID());
    QCOMPARE(rig.rowValue("versionRow"), AppModel::versaoCompleta());
    if (marker) return;

    QQuickItem* toggle = rig.item("startAtLoginSwitch");
    const bool before = rig.model.launchAtLogin();
    QCOMPARE(toggle->property("color").value<QColor>(), before ? Theme::accent() : QColor());
    test::click(toggle);
    QCOMPARE(rig.model.launchAtLogin(), !before);
    test::click(toggle);
    QCOMPARE(rig.model.launchAtLogin(), before);
}

namespace {

// The faces of the popover the keyboard tests run on, each as a person would find it. Not
// identified, not configured, window access missing, unless the face says otherwise.
bool openOn(Rig& rig, const QString& face, const QString& language = QStringLiteral("en")) {
    rig.model.setLanguage(language);
    if (face == QLatin1String("connection") || face == QLatin1String("about")) {
        // Nothing listens on port 1: the identity refresh fails quietly.
        rig.model.setServerURL(QStringLiteral("http://127.0.0.1:1"));
        rig.model.setApiKey(QStringLiteral("key-1"));
        rig.model.setConnectedAs(QStringLiteral("Ana Lima · ana-pc"));
    }
    if (face == QLatin1String("status, access granted")) rig.model.setAccessibilityOK(true);
    if (!rig.open()) return false;
    if (face == QLatin1String("gate, filled in")) {
        rig.root()->setProperty("gateEmail", "ana@example.com");
        rig.root()->setProperty("gatePassword", "pw");
    }
    if (!face.startsWith(QLatin1String("gate"))) {
        rig.model.setSettingsUnlocked(true);
        rig.settle();
        const int tab = face.startsWith(QLatin1String("status")) ? 1
                        : face == QLatin1String("about")         ? 2
                                                                 : 0;
        if (tab > 0) rig.root()->findChild<QObject*>("settingsTabs")->setProperty("tab", tab);
        rig.settle();
    }
    return true;
}

QString focusedName(QQuickWindow* window, const QStringList& controls) {
    QQuickItem* root = qobject_cast<QQuickView*>(window)->rootObject();
    for (const QString& name : controls)
        if (test::holdsFocus(findItem(root, name))) return name;
    QQuickItem* f = window->activeFocusItem();
    return f ? QStringLiteral("<%1 %2>").arg(QString::fromLatin1(f->metaObject()->className()),
                                             f->objectName())
             : QStringLiteral("<nothing>");
}

}  // namespace

void TestSettingsViews::tabOrder_data() {
    QTest::addColumn<QString>("face");
    QTest::addColumn<QStringList>("controls");
    const QStringList tabs{"tabButton0", "tabButton1", "tabButton2"};
    QTest::newRow("gate, nothing typed")
        << "gate" << QStringList{"emailField", "passwordField", "signUpLink"};
    QTest::newRow("gate, filled in")
        << "gate, filled in"
        << QStringList{"emailField", "passwordField", "signInButton", "signUpLink"};
    QTest::newRow("Connection") << "connection" << tabs + QStringList{"disconnectButton"};
    QTest::newRow("Connection, not identified") << "connection, not identified" << tabs;
    QTest::newRow("Status, access missing") << "status" << tabs + QStringList{"grantButton"};
    QTest::newRow("Status, access granted") << "status, access granted" << tabs;
    QTest::newRow("About") << "about"
                           << tabs + QStringList{"langButton_system", "langButton_pt",
                                                 "langButton_en", "startAtLoginSwitch"};
}

// Tab goes through every control in the order they are drawn, top to bottom and left to right,
// and round again; Shift+Tab the other way. The one focused shows its ring, and only it.
void TestSettingsViews::tabOrder() {
    QFETCH(QString, face);
    QFETCH(QStringList, controls);
    Rig rig;
    QVERIFY(openOn(rig, face));
    QQuickWindow* window = rig.view.get();
    rig.root()->forceActiveFocus();  // nothing of the popover's focused yet
    const auto expectFocusOn = [&](const QString& name) {
        QCOMPARE(focusedName(window, controls), name);
        // Text fields show their cursor; everything else its ring.
        const bool field = name.endsWith(QLatin1String("Field"));
        QCOMPARE(test::focusRingsShown(rig.item(name)), field ? 0 : 1);
        QCOMPARE(test::focusRingsShown(rig.root()), field ? 0 : 1);
    };
    for (const QString& name : controls) {
        QTest::keyClick(window, Qt::Key_Tab);
        expectFocusOn(name);
        if (QTest::currentTestFailed()) return;
    }
    QTest::keyClick(window, Qt::Key_Tab);
    expectFocusOn(controls.first());
    if (QTest::currentTestFailed()) return;
    for (qsizetype i = controls.size() - 1; i >= 0; --i) {
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        expectFocusOn(controls[i]);
        if (QTest::currentTestFailed()) return;
    }

    // Escape still closes the popover, whichever control has the focus.
    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, Qt::Key_Tab);
    QVERIFY(!focusedName(window, controls).startsWith('<'));
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(!rig.view->isVisible());
}

void TestSettingsViews::arrowsMoveWithinAGroup_data() {
    QTest::addColumn<QStringList>("group");
    QTest::newRow("tab bar") << QStringList{"tabButton0", "tabButton1", "tabButton2"};
    QTest::newRow("language selector")
        << QStringList{"langButton_system", "langButton_pt", "langButton_en"};
}

// Right and Left go from one member of a group to the next, stop at its ends and choose
// nothing by themselves (Space or Return does).
void TestSettingsViews::arrowsMoveWithinAGroup() {
    QFETCH(QStringList, group);
    Rig rig;
    QVERIFY(openOn(rig, QStringLiteral("about")));
    QVERIFY(test::tabTo(rig.item(group.first())));
    QQuickWindow* window = rig.view.get();
    const QString language = rig.model.language();
    for (qsizetype i = 1; i < group.size(); ++i) {
        QTest::keyClick(window, Qt::Key_Right);
        QCOMPARE(focusedName(window, group), group[i]);
    }
    QTest::keyClick(window, Qt::Key_Right);
    QCOMPARE(focusedName(window, group), group.last());
    for (qsizetype i = group.size() - 2; i >= 0; --i) {
        QTest::keyClick(window, Qt::Key_Left);
        QCOMPARE(focusedName(window, group), group[i]);
    }
    QTest::keyClick(window, Qt::Key_Left);
    QCOMPARE(focusedName(window, group), group.first());
    QVERIFY(rig.item("aboutTab"));
    QCOMPARE(rig.model.language(), language);
}

void TestSettingsViews::keysAndScreenReaderDoWhatAClickDoes_data() {
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("expected");  // the tab shown, or the language chosen
    QTest::addColumn<Trigger>("how");
    const QList<std::tuple<const char*, const char*, const char*, const char*>> controls{
        {"connection", "en", "tabButton1", "statusTab"},
        {"connection", "en", "tabButton2", "aboutTab"},
        {"about", "en", "tabButton0", "connectionTab"},
        {"connection", "en", "disconnectButton", ""},
        {"status", "en", "grantButton", ""},
        {"about", "en", "langButton_pt", "pt"},
        {"about", "en", "langButton_system", "system"},
        {"about", "pt", "langButton_en", "en"},
        {"about", "en", "startAtLoginSwitch", ""},
        {"gate, filled in", "en", "signInButton", ""},
        {"gate", "en", "signUpLink", ""},
    };
    for (const auto& [face, language, control, expected] : controls)
        for (Trigger how : {Trigger::click, Trigger::space, Trigger::enter, Trigger::keypadEnter,
                            Trigger::accessiblePress})
            QTest::addRow("%s, %s", control, test::triggerName(how))
                << face << language << control << expected << how;
}

void TestSettingsViews::keysAndScreenReaderDoWhatAClickDoes() {
    QFETCH(QString, face);
    QFETCH(QString, language);
    QFETCH(QString, control);
    QFETCH(QString, expected);
    QFETCH(Trigger, how);
    UrlCatcher urls;
    HeldServer server;  // where a sign-in goes and waits
    Rig rig;
    QVERIFY(openOn(rig, face, language));
    if (face.startsWith(QLatin1String("gate"))) rig.model.setServerURL(server.url());
    const bool launchAtLogin = rig.model.launchAtLogin();

    test::trigger(rig.item(control), how);
    if (QTest::currentTestFailed()) return;

    if (control.startsWith(QLatin1String("tabButton"))) {
        QVERIFY(rig.item(expected));
        QCOMPARE(rig.item(control)->property("selected").toBool(), true);
    } else if (control.startsWith(QLatin1String("langButton"))) {
        QCOMPARE(rig.model.language(), expected);
    } else if (control == QLatin1String("startAtLoginSwitch")) {
        QCOMPARE(rig.model.launchAtLogin(), !launchAtLogin);
    } else if (control == QLatin1String("disconnectButton")) {
        QTRY_VERIFY(shown(rig.item("gate")));
        QVERIFY(!rig.model.configured());
        QVERIFY(rig.view->isVisible());
        // The control that had the focus is gone: the gate takes it, where it always starts.
        QVERIFY(findItem(rig.item("emailField"), "input")->hasActiveFocus());
    } else if (control == QLatin1String("grantButton")) {
        QCOMPARE(urls.opened.size(), 1);
        QVERIFY(urls.opened.first().toLocalFile().endsWith(QLatin1String("/window-access.html")));
    } else if (control == QLatin1String("signUpLink")) {
        QCOMPARE(urls.opened, QList<QUrl>{QUrl(QString::fromUtf8(build::kSignupURL))});
    } else if (control == QLatin1String("signInButton")) {
        QCOMPARE(rig.root()->property("gateBusy").toBool(), true);
        QCOMPARE(text(rig.item("signInTitle")), QStringLiteral("Signing in…"));
        QTRY_COMPARE(server.held(), 1);
    } else {
        QFAIL("no expectation for this control");
    }
    // The ring is the keyboard's: a click shows none.
    if (how == Trigger::click) QCOMPARE(test::focusRingsShown(rig.root()), 0);
}

void TestSettingsViews::accessibleNamesAndRoles_data() {
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    const QList<std::tuple<const char*, const char*, QAccessible::Role, const char*, const char*>>
        controls{
            {"gate", "emailField", QAccessible::EditableText, "E-mail", "E-mail"},
            {"gate", "passwordField", QAccessible::EditableText, "Password", "Senha"},
            {"gate", "signInButton", QAccessible::Button, "Sign in and enroll this computer",
             "Entrar e cadastrar este computador"},
            {"gate", "signUpLink", QAccessible::Link, "No account? Create one on the website",
             "Não tem conta? Criar conta no site"},
            {"connection", "tabButton0", QAccessible::PageTab, "Connection", "Conexão"},
            {"connection", "tabButton1", QAccessible::PageTab, "Status", "Status"},
            {"connection", "tabButton2", QAccessible::PageTab, "About", "Sobre"},
            {"connection", "disconnectButton", QAccessible::Button, "Disconnect", "Desconectar"},
            {"status", "grantButton", QAccessible::Button, "Grant", "Conceder"},
            {"about", "langButton_system", QAccessible::RadioButton, "System", "Sistema"},
            {"about", "langButton_pt", QAccessible::RadioButton, "Portuguese (PT)",
             "Português (PT)"},
            {"about", "langButton_en", QAccessible::RadioButton, "English (EN)", "Inglês (EN)"},
            {"about", "startAtLoginSwitch", QAccessible::CheckBox, "Start at login",
             "Iniciar com o sistema"},
        };
    for (const auto& [face, control, role, en, pt] : controls) {
        QTest::addRow("%s, en", control) << face << "en" << control << int(role) << en;
        QTest::addRow("%s, pt", control)
            << face << "pt" << control << int(role) << QString::fromUtf8(pt);
    }
}

// What a screen reader is told of each control: its role and a name in the chosen language.
void TestSettingsViews::accessibleNamesAndRoles() {
    QFETCH(QString, face);
    QFETCH(QString, language);
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    Rig rig;
    QVERIFY(openOn(rig, face, language));
    QQuickItem* target = test::focusTarget(rig.item(control));
    QVERIFY2(target, "nothing in the control takes the focus");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(target);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QVERIFY(iface->state().focusable);
    QVERIFY(!iface->state().invisible);
}

namespace {
QAccessible::State accessibleState(QQuickItem* control) {
    QQuickItem* target = test::focusTarget(control);
    QAccessibleInterface* iface = target ? QAccessible::queryAccessibleInterface(target) : nullptr;
    return iface ? iface->state() : QAccessible::State();
}
}  // namespace

// The selected tab, the chosen language and the switch's position reach the screen reader as
// they change.
void TestSettingsViews::accessibleStatesFollowTheModel() {
    Rig rig;
    QVERIFY(openOn(rig, QStringLiteral("connection"), QStringLiteral("pt")));
    test::click(rig.item("tabButton2"));
    for (int i = 0; i < 3; ++i) {
        const QAccessible::State s =
            accessibleState(rig.item(QStringLiteral("tabButton%1").arg(i)));
        QVERIFY(s.selectable);
        QCOMPARE(bool(s.selected), i == 2);
    }
    const auto expectLanguage = [&](const char* chosen) {
        for (const char* value : {"system", "pt", "en"}) {
            const QAccessible::State s =
                accessibleState(rig.item(QStringLiteral("langButton_") + value));
            QVERIFY(s.checkable);
            QCOMPARE(bool(s.checked), qstrcmp(value, chosen) == 0);
            QCOMPARE(bool(s.selected), qstrcmp(value, chosen) == 0);
        }
    };
    expectLanguage("pt");
    if (QTest::currentTestFailed()) return;
    test::click(rig.item("langButton_en"));
    expectLanguage("en");
    if (QTest::currentTestFailed()) return;

    QQuickItem* toggle = rig.item("startAtLoginSwitch");
    const bool before = rig.model.launchAtLogin();
    QVERIFY(accessibleState(toggle).checkable);
    QCOMPARE(bool(accessibleState(toggle).checked), before);
    test::trigger(toggle, Trigger::space);
    QCOMPARE(rig.model.launchAtLogin(), !before);
    QCOMPARE(bool(accessibleState(toggle).checked), !before);
}

void TestSettingsViews::screenshots_data() {
    QTest::addColumn<QString>("face");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("language");
    for (const char* face : {"gate", "connection", "status", "about"})
        for (bool dark : {false, true})
            for (const char* lang : {"en", "pt"})
                QTest::addRow("%s-%s-%s", face, dark ? "dark" : "light", lang)
                    << face << dark << lang;
}

void TestSettingsViews::screenshots() {
    QFETCH(QString, face);
    QFETCH(bool, dark);
    QFETCH(QString, language);
    test::setDarkPalette(dark);
    Rig rig;
    rig.model.setLanguage(language);
    rig.model.setConnectedAs(QStringLiteral("Ana Lima · notebook-ana"));
    rig.model.setPending(12);
    rig.model.setLastSync(QDateTime::currentDateTime().addSecs(-42));
    QVERIFY(rig.open());
    if (face == "gate") {
        rig.root()->setProperty("gateEmail", "ana@example.com");
        rig.root()->setProperty("gateError", language == "pt" ? "E-mail ou senha incorretos."
                                                              : "Incorrect e-mail or password.");
    } else {
        rig.showTab(face == "connection" ? 0 : face == "status" ? 1 : 2);
        rig.model.setServerReachable(true);
    }
    QTest::qWait(200);  // the switch's and the colours' animations
    const QString name =
        QStringLiteral("popover-%1-%2-%3").arg(face, dark ? "dark" : "light", language);
    QVERIFY(test::saveShot(rig.view.get(), name));
    QCOMPARE(rig.view->width(), 380);
    // The content decides the height: nothing is cut off at the bottom.
    QQuickItem* root = rig.root();
    QVERIFY(root->height() > 100);
    const QImage shot = rig.view->grabWindow();
    QCOMPARE(QColor(shot.pixel(2, 2)), Theme::surf());
    // A 1 px edge in the separator colour all round.
    const QColor edge = findItem(root, "popoverBorder")
                            ->property("border")
                            .value<QObject*>()
                            ->property("color")
                            .value<QColor>();
    QVERIFY(edge != Theme::surf());
    for (const QPoint p :
         {QPoint(0, shot.height() / 2), QPoint(shot.width() - 1, shot.height() / 2),
          QPoint(shot.width() / 2, 0), QPoint(shot.width() / 2, shot.height() - 1)})
        QCOMPARE(QColor(shot.pixel(p)), edge);
    test::setDarkPalette(false);
}

QTEST_MAIN(TestSettingsViews)
#include "tst_settings_views.moc"
