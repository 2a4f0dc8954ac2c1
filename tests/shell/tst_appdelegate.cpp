// The delegate in this process on a private X desktop: the menu it builds, titles that follow
// a live change of language, the update item, and the gated actions.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QtTest>
#include <memory>

#include "DelegateDesktop.h"
#include "PasscodeFixture.h"
#include "settings/SettingsViewsLoader.h"
#include "shell/AppDelegate.h"
#include "shell/Updater.h"

using corva::AppDelegate;

namespace {

QStringList titles(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        out << (a->isVisible() ? a->text() : QStringLiteral("-") + a->text());
    }
    return out;
}

// Answers the passcode prompts that open while it lives, in turn, with `entries`
// ("<cancel>" cancels); counts them.
class Answerer {
  public:
    explicit Answerer(QStringList entries) : entries_(std::move(entries)) {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || d == last_ || d->objectName() != QLatin1String("PasscodePrompt")) return;
            last_ = d;
            ++prompts;
            const QString e =
                entries_.isEmpty() ? QStringLiteral("<cancel>") : entries_.takeFirst();
            if (e == QLatin1String("<cancel>")) {
                d->reject();
                return;
            }
            d->findChild<QLineEdit*>(QStringLiteral("passcodeField"))->setText(e);
            d->accept();
        });
        timer_.start(20);
    }
    int prompts = 0;

  private:
    QStringList entries_;
    QTimer timer_;
    QPointer<QDialog> last_;
};

}  // namespace

class TestAppDelegate : public QObject {
    Q_OBJECT
  public:
    std::unique_ptr<AppDelegate> delegate;

  private slots:
    void initTestCase() {
        delegate = std::make_unique<AppDelegate>();
        delegate->applicationDidFinishLaunching();
        QVERIFY(delegate->statusItem());
        QVERIFY(delegate->menu());
    }
    void cleanupTestCase() { delegate.reset(); }

    void menuFollowsTheLanguage() {
        auto& model = delegate->model();
        model.setLanguage(QStringLiteral("en"));
        QTRY_COMPARE(titles(delegate->menu()), (QStringList{"Tracking · Offline", "Settings…",
                                                            "Pause tracking", "-", "Quit"}));
        QCOMPARE(delegate->statusItem()->toolTip(), QStringLiteral("Corvane"));
        QVERIFY(!delegate->menu()->actions().first()->isEnabled());

        model.setLanguage(QStringLiteral("pt"));
        QTRY_COMPARE(titles(delegate->menu()), (QStringList{"Coletando · Offline", "Ajustes…",
                                                            "Pausar coleta", "-", "Sair"}));
        model.setLanguage(QStringLiteral("en"));
        QTRY_COMPARE(titles(delegate->menu()).constLast(), QStringLiteral("Quit"));
    }

    void updateItem() {
        auto& model = delegate->model();
        QAction* item = delegate->menu()->actions().at(5);
        QVERIFY(!item->isVisible());
        delegate->updater()->onUpdateAvailable(QStringLiteral("2.3"));
        QVERIFY(item->isVisible());
        QCOMPARE(item->text(), QStringLiteral("New version 2.3"));
        model.setLanguage(QStringLiteral("pt"));
        QTRY_COMPARE(item->text(), QStringLiteral("Nova versão 2.3"));
        // The announcement ends: hidden, keeping its last title.
        delegate->updater()->onUpdateAvailable(std::nullopt);
        QVERIFY(!item->isVisible());
        QCOMPARE(item->text(), QStringLiteral("Nova versão 2.3"));
        model.setLanguage(QStringLiteral("en"));
    }

    // No passcode and no polkit to ask (no system bus): nothing is granted.
    void administratorModeWithoutPolkit() {
        auto& model = delegate->model();
        model.setPasscode(std::nullopt);
        QVERIFY(!model.paused());
        delegate->togglePause();
        QVERIFY(!model.paused());
        QVERIFY(!delegate->applicationShouldTerminate());
        QVERIFY(!delegate->quitAuthorized());
    }

    // A gated request that comes while a prompt is open (a second start, a signal, a menu
    // click) is refused, whichever gate opened the first prompt: never two prompts at once.
    void onePromptAtATime_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("settings, then quit") << "settings"
                                             << "quit";
        QTest::newRow("settings, then pause") << "settings"
                                              << "pause";
        QTest::newRow("settings, then settings") << "settings"
                                                 << "settings";
        QTest::newRow("pause, then settings") << "pause"
                                              << "settings";
        QTest::newRow("quit, then settings") << "quit"
                                             << "settings";
        QTest::newRow("pause, then quit") << "pause"
                                          << "quit";
    }
    void onePromptAtATime() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        auto& model = delegate->model();
        model.setPasscode(corva::test::verifierFor(QStringLiteral("2468")));
        model.setServerURL(QStringLiteral("http://127.0.0.1:9"));
        model.setApiKey(QStringLiteral("key"));
        model.setSettingsUnlocked(false);
        QVERIFY(!model.paused());
        QVERIFY(!delegate->quitAuthorized());
        auto request = [this](const QString& what) {
            if (what == u"settings")
                delegate->applicationShouldHandleReopen();
            else if (what == u"pause")
                delegate->togglePause();
            else
                delegate->applicationShouldTerminate();
        };

        QList<QDialog*> prompts;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || prompts.contains(d) || d->objectName() != QLatin1String("PasscodePrompt"))
                return;
            prompts.append(d);
            if (prompts.size() > 1) {
                d->reject();
                return;
            }
            // The second request comes while this prompt is open; the prompt is cancelled
            // once that request has been handled (or from inside the prompt it stacked).
            QPointer<QDialog> firstPrompt(d);
            QMetaObject::invokeMethod(
                &poll, [&request, second] { request(second); }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(
                &poll,
                [firstPrompt] {
                    if (firstPrompt) firstPrompt->reject();
                },
                Qt::QueuedConnection);
        });
        poll.start(20);
        request(first);
        poll.stop();

        QCOMPARE(prompts.size(), 1);
        QVERIFY(!model.paused());
        QVERIFY(!delegate->quitAuthorized());
        QVERIFY(!delegate->views()->isPopoverShown());
        model.setApiKey(QString());
    }

    void passcodeMode() {
        auto& model = delegate->model();
        model.setPasscode(corva::test::verifierFor(QStringLiteral("2468")));
        {
            Answerer a({"1", "2", "3"});
            delegate->togglePause();
            QVERIFY(!model.paused());
            QCOMPARE(a.prompts, 3);
        }
        {
            Answerer a({"2468"});
            delegate->togglePause();
            QVERIFY(model.paused());
            QCOMPARE(a.prompts, 1);
        }
        QTRY_COMPARE(titles(delegate->menu()).value(2), QStringLiteral("Resume tracking"));
        QCOMPARE(delegate->statusItem()->toolTip(), QStringLiteral("Corvane - tracking paused"));
        {
            // Resuming asks nothing.
            Answerer a({});
            delegate->togglePause();
            QVERIFY(!model.paused());
            QCOMPARE(a.prompts, 0);
        }
        {
            // A cancelled passcode does not fall back to the administrator.
            Answerer a({"<cancel>"});
            QVERIFY(!delegate->applicationShouldTerminate());
            QCOMPARE(a.prompts, 1);
        }
        {
            // A right one is remembered for the rest of the process.
            Answerer a({"2468"});
            QVERIFY(delegate->applicationShouldTerminate());
            QVERIFY(delegate->quitAuthorized());
            QVERIFY(delegate->applicationShouldTerminate());
            QCOMPARE(a.prompts, 1);
        }
    }
};

int main(int argc, char** argv) {
    return corva::test::runOnDelegateDesktop<TestAppDelegate>(argc, argv);
}

#include "tst_appdelegate.moc"
