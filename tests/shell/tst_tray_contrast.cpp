// The tray icon's heartbeat line reads on the panel it sits on: the agent's tray code runs in a
// process of its own on a real panel (tint2 for XEmbed, xfce4-panel for StatusNotifierItem),
// dark or light, with a light or dark application palette, and the line's contrast against the
// panel is measured in a screenshot.
#include <QApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "TempHome.h"
#include "TestDesktop.h"
#include "shell/AppDelegate.h"

using corva::test::TestDesktop;

namespace {

double luminance(const QColor& c) {
    auto lin = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <=
           tolerance;
}

// Where the tracking dot is on the screen: its bounding box, empty when it is not there.
QRect findDot(const QImage& img) {
    const QColor green(47, 158, 47);
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (near(img.pixelColor(x, y), green, 30)) box |= QRect(x, y, 1, 1);
    return box.width() >= 4 && box.width() <= 40 ? box : QRect();
}

struct Measure {
    QColor panel;
    double best = 0;   // highest contrast of any pixel of the line against the panel
    int readable = 0;  // line pixels at 3:1 or more
};

// The icon is square with the dot's centre at (20, 4) of 24 and its diameter 8 of 24.
Measure measure(const QImage& img, const QRect& dot) {
    Measure m;
    const double side = dot.width() * 24.0 / 8.0;
    const QPointF centre = QRectF(dot).center();
    const QRectF icon(centre.x() - side * 20 / 24, centre.y() - side * 4 / 24, side, side);
    // The panel: the commonest colour of a strip left of the icon, across its height.
    QHash<QRgb, int> counts;
    for (int y = int(icon.top()); y < int(icon.bottom()); ++y)
        for (int x = qMax(0, int(icon.left()) - 40); x < int(icon.left()) - 2; ++x)
            if (y >= 0 && y < img.height()) ++counts[img.pixel(x, y)];
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            m.panel = QColor(it.key());
        }
    for (int y = int(icon.top()); y < int(icon.bottom()); ++y)
        for (int x = int(icon.left()); x < int(icon.right()); ++x) {
            if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) continue;
            if (QLineF(QPointF(x, y), centre).length() <= dot.width() / 2.0 + 2) continue;
            const double c = contrast(img.pixelColor(x, y), m.panel);
            m.best = qMax(m.best, c);
            if (c >= 3.0) ++m.readable;
        }
    return m;
}

// The child: the agent's delegate with the palette it is told, on the desktop it is given.
int runChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (qEnvironmentVariable("CORVA_TEST_PALETTE") == QLatin1String("dark")) {
        QPalette p;
        p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
        p.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
        QApplication::setPalette(p);
    } else {
        QPalette p;
        p.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
        p.setColor(QPalette::WindowText, Qt::black);
        QApplication::setPalette(p);
    }
    corva::AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    return app.exec();
}

}  // namespace

class TestTrayContrast : public QObject {
    Q_OBJECT
  private slots:
    void lineReadsOnThePanel_data() {
        QTest::addColumn<int>("tray");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("palette");
        QTest::addColumn<QString>("hostForeground");  // _NET_SYSTEM_TRAY_COLORS, or ""
        QTest::addColumn<QString>("shot");
        const int tint2 = int(TestDesktop::Tray::Tint2);
        const int xfce = int(TestDesktop::Tray::Xfce4Panel);
        QTest::newRow("tint2 dark, light palette") << tint2 << "#303030"
                                                   << "light"
                                                   << ""
                                                   << "tray-tint2-dark";
        QTest::newRow("tint2 light, dark palette") << tint2 << "#e8e8e8"
                                                   << "dark"
                                                   << ""
                                                   << "tray-tint2-light";
        QTest::newRow("tint2 dark, the tray says its colours") << tint2 << "#303030"
                                                               << "light"
                                                               << "#eeeeec"
                                                               << "tray-tint2-colors";
        QTest::newRow("xfce4-panel dark, light palette") << xfce << "#353535"
                                                         << "light"
                                                         << ""
                                                         << "tray-xfce-dark";
        QTest::newRow("xfce4-panel light, dark palette") << xfce << "#f0f0f0"
                                                         << "dark"
                                                         << ""
                                                         << "tray-xfce-light";
    }
    void lineReadsOnThePanel() {
        QFETCH(int, tray);
        QFETCH(QString, panel);
        QFETCH(QString, palette);
        QFETCH(QString, hostForeground);
        QFETCH(QString, shot);
        TestDesktop::Options o;
        o.tray = TestDesktop::Tray(tray);
        o.panelColor = panel;
        TestDesktop desk(o);
        QVERIFY2(desk.ok(), qPrintable(desk.error()));

        if (!hostForeground.isEmpty()) {
            QString owner;
            QCOMPARE(desk.run(QStringLiteral("/usr/bin/python3"),
                              {TestDesktop::harnessDir() + QStringLiteral("/xq.py"),
                               QStringLiteral("owner"), QStringLiteral("_NET_SYSTEM_TRAY_S0")},
                              &owner),
                     0);
            const QColor fg(hostForeground);
            QStringList values;
            for (int i = 0; i < 4; ++i)
                for (int v : {fg.red(), fg.green(), fg.blue()}) values << QString::number(v * 257);
            QCOMPARE(desk.run(QStringLiteral("xprop"),
                              {QStringLiteral("-id"), owner.trimmed(), QStringLiteral("-f"),
                               QStringLiteral("_NET_SYSTEM_TRAY_COLORS"), QStringLiteral("32c"),
                               QStringLiteral("-set"), QStringLiteral("_NET_SYSTEM_TRAY_COLORS"),
                               values.join(QLatin1Char(','))}),
                     0);
        }

        corva::test::TempHome home{false};
        QProcessEnvironment env = home.apply(desk.environment());
        env.insert(QStringLiteral("CORVA_TEST_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("CORVA_TEST_PALETTE"), palette);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(5000));

        const QString dir = QStringLiteral(CORVA_BINARY_DIR "/test-artifacts");
        QDir().mkpath(dir);
        const QString file = dir + QLatin1Char('/') + shot + QStringLiteral(".png");
        QImage img;
        QRect dot;
        QTRY_VERIFY_WITH_TIMEOUT(
            desk.screenshot(file) && !(dot = findDot(img = QImage(file))).isEmpty(), 15000);
        // The host may draw the icon once more after it docked: measure a settled picture.
        QTest::qWait(500);
        QVERIFY(desk.screenshot(file));
        img = QImage(file);
        dot = findDot(img);
        QVERIFY(!dot.isEmpty());
        const Measure m = measure(img, dot);
        child.kill();
        child.waitForFinished(5000);

        qInfo("%s: panel %s, line contrast up to %.1f:1, %d pixels at 3:1 or more",
              qPrintable(shot), qPrintable(m.panel.name()), m.best, m.readable);
        QVERIFY2(near(m.panel, QColor(panel), 12), qPrintable(m.panel.name()));
        QVERIFY2(m.best >= 3.0, qPrintable(QString::number(m.best)));
        // Some 30 px of line about 2 px wide: a readable line, not a stray pixel.
        QVERIFY2(m.readable >= 20, qPrintable(QString::number(m.readable)));
        if (!hostForeground.isEmpty()) {
            // The tray's own colour, as it is: no outline of another colour around it.
            bool said = false;
            for (int y = 0; y < img.height() && !said; ++y)
                for (int x = 0; x < img.width() && !said; ++x)
                    said = near(img.pixelColor(x, y), QColor(hostForeground), 6);
            QVERIFY(said);
        }
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("CORVA_TEST_CHILD")) return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestTrayContrast test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tray_contrast.moc"
