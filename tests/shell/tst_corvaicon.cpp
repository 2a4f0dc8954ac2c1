// The tray icon's drawing and the texts of each state, in both languages.
#include <QApplication>
#include <QtTest>

#include "model/AppModel.h"
#include "shell/CorvaIcon.h"
#include "i18n/Translations.h"

using corva::AppModel;
using corva::CorvaIcon;
using State = AppModel::IconState;

class TestCorvaIcon : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        qputenv("XDG_DATA_HOME", home_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home_.path().toUtf8());
    }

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

        const qreal scale = qreal(side) / 35;
        const qreal top = (side - 18 * scale) / 2;
        auto at = [&](qreal x, qreal y) {
            return img.pixelColor(int(x * scale), int(top + y * scale));
        };
        // The dot's centre, the line's flat start, and the letterbox above the drawing.
        QCOMPARE(at(31, 9).rgb(), dot.rgb());
        if (side >= 24) QCOMPARE(at(3.5, 9).rgb(), line.rgb());
        QCOMPARE(img.pixelColor(side / 2, 0).alpha(), 0);
        QCOMPARE(img.pixelColor(side / 2, side - 1).alpha(), 0);
        // Between the line and the dot there is nothing.
        QCOMPARE(at(22.5, 2).alpha(), 0);
    }

    void statusIconHasTraySizes() {
        const QIcon icon = CorvaIcon::statusIcon(Qt::red);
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
        const QImage img = CorvaIcon::statusImage(CorvaIcon::dotColor(s), 35, Qt::black);
        QCOMPARE(img.pixelColor(31, 8 + 9).rgb(), CorvaIcon::dotColor(s).rgb());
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

  private:
    QTemporaryDir home_;
};

QTEST_MAIN(TestCorvaIcon)
#include "tst_corvaicon.moc"
