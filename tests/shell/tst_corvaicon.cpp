// The tray icon's drawing and the texts of each state, in both languages.
#include <QApplication>
#include <QMenu>
#include <QtTest>

#include "TempHome.h"
#include "i18n/Translations.h"
#include "model/AppModel.h"
#include "shell/CorvaIcon.h"

using corva::AppModel;
using corva::CorvaIcon;
using State = AppModel::IconState;

class TestCorvaIcon : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QVERIFY(home_.isValid()); }

    void dotAndLine_data() {
        QTest::addColumn<int>("side");
        QTest::newRow("16") << 16;
        QTest::newRow("22") << 22;
        QTest::newRow("24") << 24;
        QTest::newRow("64") << 64;
    }
    void dotAndLine() {
        QFETCH(int, side);
        const QColor dot(47, 158, 47);
        const QColor line(10, 20, 200);
        const QImage img = CorvaIcon::statusImage(dot, side, line);
        QCOMPARE(img.size(), QSize(side, side));

        const qreal scale = qreal(side) / 24;
        auto at = [&](qreal x, qreal y) { return img.pixelColor(int(x * scale), int(y * scale)); };
        // The dot's centre in the top right corner, the line's flat start, the empty corners.
        QCOMPARE(at(20, 4).rgb(), dot.rgb());
        if (side >= 24) QCOMPARE(at(4.25, 12).rgb(), line.rgb());
        QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(img.pixelColor(side - 1, side - 1).alpha(), 0);
        // Between the line and the dot there is nothing.
        QCOMPARE(at(16.5, 8.5).alpha(), 0);
        // The drawing fills the square: the line reaches below the middle, the dot the top.
        bool low = false;
        for (int x = 0; x < side; ++x)
            if (img.pixelColor(x, int(side * 0.8)).alpha() > 0) low = true;
        QVERIFY(low);
    }

    // With an outline, the line is inside a border of the halo's colour.
    void outline() {
        const QImage img = CorvaIcon::statusImage(Qt::green, 48, Qt::black, Qt::white);
        QCOMPARE(img.pixelColor(int(4.25 * 2), 12 * 2).rgb(), QColor(Qt::black).rgb());
        // 2.2 units from the line's middle: outside the line (1.5), inside the outline (2.7).
        QCOMPARE(img.pixelColor(int(4.25 * 2), int((12 - 2.2) * 2)).rgb(), QColor(Qt::white).rgb());
    }

    void statusIconHasTraySizes() {
        const QIcon icon = CorvaIcon::statusIcon(Qt::red, Qt::black, QColor());
        const QList<QSize> sizes = icon.availableSizes();
        for (int side : {16, 22, 24, 32, 48})
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
    }

    void states_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("access");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("line");

        QTest::newRow("en tracking") << "en" << false << true << int(State::tracking) << "Corvane"
                                     << "Tracking · Offline";
        QTest::newRow("en no access") << "en" << false << false << int(State::noPermission)
                                      << "Corvane - no access to windows"
                                      << "No permission · Offline";
        QTest::newRow("en paused")
            << "en" << true << true << int(State::paused) << "Corvane - tracking paused"
            << "Paused · Offline";
        QTest::newRow("en paused wins")
            << "en" << true << false << int(State::paused) << "Corvane - tracking paused"
            << "Paused · Offline";
        QTest::newRow("pt tracking") << "pt" << false << true << int(State::tracking) << "Corvane"
                                     << "Coletando · Offline";
        QTest::newRow("pt no access") << "pt" << false << false << int(State::noPermission)
                                      << "Corvane - sem acesso às janelas"
                                      << "Sem permissão · Offline";
        QTest::newRow("pt paused wins")
            << "pt" << true << false << int(State::paused) << "Corvane - coleta pausada"
            << "Pausado · Offline";
    }
    void states() {
        QFETCH(QString, language);
        QFETCH(bool, paused);
        QFETCH(bool, access);
        QFETCH(int, state);
        QFETCH(QString, toolTip);
        QFETCH(QString, line);

        QTemporaryDir dir;
        AppModel model(dir.path());
        corva::Translations tr(model);
        model.setLanguage(language);
        model.setPaused(paused);
        model.setAccessibilityOK(access);
        QCOMPARE(int(model.iconState()), state);
        const State s = model.iconState();
        QCOMPARE(CorvaIcon::toolTip(s), toolTip);
        QCOMPARE(CorvaIcon::statusLine(s, false), line);

        // The dot drawn into the icon has the state's own colour.
        const QImage img = CorvaIcon::statusImage(CorvaIcon::dotColor(s), 48, Qt::black);
        QCOMPARE(img.pixelColor(40, 8).rgb(), CorvaIcon::dotColor(s).rgb());
    }

    void stateColoursDiffer() {
        const QColor g = CorvaIcon::dotColor(State::tracking);
        const QColor y = CorvaIcon::dotColor(State::noPermission);
        const QColor i = CorvaIcon::dotColor(State::paused);
        QCOMPARE(g, QColor(47, 158, 47));
        QVERIFY(g != y && y != i && g != i);
        // Yellow is warm, grey is neutral.
        QVERIFY(y.red() > y.blue());
        QVERIFY(qAbs(i.red() - i.blue()) < 40);
    }

    // The menu's first line is a disabled item; in the menu Qt draws (XEmbed trays, a click on
    // a StatusNotifierItem) its dot must still be green, yellow or grey.
    void menuDotInADrawnMenu_data() {
        QTest::addColumn<int>("state");
        QTest::newRow("tracking") << int(State::tracking);
        QTest::newRow("no permission") << int(State::noPermission);
        QTest::newRow("paused") << int(State::paused);
    }
    void menuDotInADrawnMenu() {
        QFETCH(int, state);
        const QColor want = CorvaIcon::menuDotColor(State(state));
        QMenu menu;
        QAction* line =
            menu.addAction(CorvaIcon::menuDot(State(state)), QStringLiteral("Tracking"));
        line->setEnabled(false);
        menu.addAction(QStringLiteral("Quit"));
        const QImage shot = menu.grab().toImage();
        QVERIFY(!shot.isNull());
        const QRect item = menu.actionGeometry(line);
        int matching = 0;
        for (int y = item.top(); y <= item.bottom(); ++y)
            for (int x = item.left(); x <= item.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (qAbs(c.red() - want.red()) + qAbs(c.green() - want.green()) +
                        qAbs(c.blue() - want.blue()) <=
                    12)
                    ++matching;
            }
        // The dot's inside (at least a 4 x 4 patch) in the state's own colour.
        QVERIFY2(matching >= 16,
                 qPrintable(QStringLiteral("%1 pixels of %2").arg(matching).arg(want.name())));
    }

  private:
    corva::test::TempHome home_;
};

QTEST_MAIN(TestCorvaIcon)
#include "tst_corvaicon.moc"
