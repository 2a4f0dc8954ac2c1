// Palette, mark and logo, and where the popover goes on screen.

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include "SettingsTestSupport.h"
#include "settings/CorvaShape.h"
#include "settings/Theme.h"
#include "settings/views/QmlHost.h"
#include "settings/views/SettingsPopoverController.h"

using namespace corva;

class TestTheme : public QObject {
    Q_OBJECT

  private slots:
    void cleanupTestCase() { test::releaseQmlEngine(); }
    void init() { test::setDarkPalette(false); }

    void colours_data();
    void colours();
    void darknessFollowsWindowLightness_data();
    void darknessFollowsWindowLightness();
    void paletteChangeIsAnnounced();
    void iconColoursAreFixed();

    void shapePoints_data();
    void shapePoints();
    void shapeIsOpen();
    void logoSizeAndStroke_data();
    void logoSizeAndStroke();

    void placement_data();
    void placement();
};

void TestTheme::colours_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("light");
    QTest::addColumn<QColor>("dark");
    const auto row = [](const char* name, const char* light, const char* dark) {
        QTest::newRow(name) << QString::fromLatin1(name) << QColor(light) << QColor(dark);
    };
    row("surf", "#FBFBF8", "#17181B");
    row("surf2", "#EFEEE7", "#21242A");
    row("surf3", "#F4F3EE", "#1B1D20");
    row("tx", "#17181B", "#F0EFEB");
    row("tx2", "#5E5D58", "#A3A29C");
    row("tx3", "#93918A", "#6D6B64");
    row("accent", "#2F70D1", "#3987E5");
    row("onAccent", "#FFFFFF", "#FFFFFF");
    row("yellow", "#EDA100", "#E0A52A");
    row("green", "#008300", "#2F9E2F");
    row("red", "#E34948", "#E34948");
    row("inactive", "#C3C2BB", "#4B4D50");
}

// Read through the QML-facing properties, which is what the views see.
void TestTheme::colours() {
    QFETCH(QString, name);
    QFETCH(QColor, light);
    QFETCH(QColor, dark);
    Theme& theme = Theme::instance();
    const QByteArray prop = name.toLatin1();

    test::setDarkPalette(false);
    QVERIFY(!Theme::dark());
    QCOMPARE(theme.property(prop).value<QColor>(), light);
    test::setDarkPalette(true);
    QVERIFY(Theme::dark());
    QCOMPARE(theme.property(prop).value<QColor>(), dark);
    QCOMPARE(theme.property(prop).value<QColor>().alpha(), 255);
}

void TestTheme::darknessFollowsWindowLightness_data() {
    QTest::addColumn<QColor>("window");
    QTest::addColumn<bool>("dark");
    QTest::newRow("black") << QColor(Qt::black) << true;
    QTest::newRow("lightness 127") << QColor::fromHsl(0, 0, 127) << true;
    QTest::newRow("lightness 128") << QColor::fromHsl(0, 0, 128) << false;
    QTest::newRow("white") << QColor(Qt::white) << false;
}

void TestTheme::darknessFollowsWindowLightness() {
    QFETCH(QColor, window);
    QFETCH(bool, dark);
    QPalette p = QGuiApplication::palette();
    p.setColor(QPalette::Window, window);
    QGuiApplication::setPalette(p);
    QCOMPARE(Theme::dark(), dark);
    QCOMPARE(Theme::surf(), dark ? QColor("#17181B") : QColor("#FBFBF8"));
}

void TestTheme::paletteChangeIsAnnounced() {
    QSignalSpy spy(&Theme::instance(), &Theme::paletteChanged);
    test::setDarkPalette(true);
    QCOMPARE(spy.count(), 1);
    test::setDarkPalette(false);
    QCOMPARE(spy.count(), 2);
}

void TestTheme::iconColoursAreFixed() {
    for (bool dark : {false, true}) {
        test::setDarkPalette(dark);
        QCOMPARE(Theme::yellowNS(), QColor::fromRgb(237, 161, 0));
        QCOMPARE(Theme::inactiveNS(), QColor::fromRgb(154, 152, 143));
    }
}

void TestTheme::shapePoints_data() {
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QList<QPointF>>("points");
    QTest::newRow("grid") << QRectF(0, 0, 24, 24) << QList<QPointF>{{3, 12}, {7, 12},  {10, 20},
                                                                    {14, 4}, {17, 12}, {21, 12}};
    // Both axes scale on their own: twice as wide, as high, moved by (10, 20).
    QTest::newRow("stretched") << QRectF(10, 20, 48, 24)
                               << QList<QPointF>{{16, 32}, {24, 32}, {30, 40},
                                                 {38, 24}, {44, 32}, {52, 32}};
    QTest::newRow("size 26") << QRectF(0, 0, 26, 26) << QList<QPointF>{{3.25, 13},
                                                                       {7.583333, 13},
                                                                       {10.833333, 21.666667},
                                                                       {15.166667, 4.333333},
                                                                       {18.416667, 13},
                                                                       {22.75, 13}};
}

void TestTheme::shapePoints() {
    QFETCH(QRectF, rect);
    QFETCH(QList<QPointF>, points);
    const QList<QPointF> got = CorvaShape::points(rect);
    QCOMPARE(got.size(), 6);
    const QPainterPath path = CorvaShape::path(rect);
    QCOMPARE(path.elementCount(), 6);
    for (int i = 0; i < 6; ++i) {
        QVERIFY2(qAbs(got[i].x() - points[i].x()) < 1e-4 && qAbs(got[i].y() - points[i].y()) < 1e-4,
                 qPrintable(QStringLiteral("point %1").arg(i + 1)));
        QCOMPARE(QPointF(path.elementAt(i)), got[i]);
    }
    // What QML receives is the same list.
    const QVariantList forQml = CorvaShape::instance().pointsIn(rect);
    QCOMPARE(forQml.size(), 6);
    QCOMPARE(forQml[3].toPointF(), got[3]);
}

void TestTheme::shapeIsOpen() {
    const QPainterPath path = CorvaShape::path(QRectF(0, 0, 24, 24));
    QVERIFY(path.elementAt(0).isMoveTo());
    for (int i = 1; i < path.elementCount(); ++i) QVERIFY(path.elementAt(i).isLineTo());
    QVERIFY(QPointF(path.elementAt(5)) != QPointF(path.elementAt(0)));
}

void TestTheme::logoSizeAndStroke_data() {
    QTest::addColumn<qreal>("size");
    QTest::addColumn<qreal>("stroke");
    QTest::newRow("gate") << 26.0 << 2.6;
    QTest::newRow("permission window") << 30.0 << 3.0;
}

void TestTheme::logoSizeAndStroke() {
    QFETCH(qreal, size);
    QFETCH(qreal, stroke);
    QQmlComponent component(QmlHost::engine());
    component.setData(QByteArray("import QtQuick\nimport Corva\nCorvaLogo { size: ") +
                          QByteArray::number(size) + " }",
                      QUrl(QStringLiteral("qrc:/qml/LogoProbe.qml")));
    std::unique_ptr<QObject> logo(component.create());
    QVERIFY2(logo, qPrintable(component.errorString()));
    auto* item = qobject_cast<QQuickItem*>(logo.get());
    QCOMPARE(item->width(), size);
    QCOMPARE(item->height(), size);
    QVERIFY(qAbs(item->property("strokeWidth").toReal() - stroke) < 1e-9);
    QCOMPARE(item->property("color").value<QColor>(), Theme::accent());
}

void TestTheme::placement_data() {
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QRect>("expected");
    // The available part of the screen is 1280 x 800; the popover is 380 x 300.
    QTest::newRow("under a top-bar icon") << QRect(600, 0, 24, 24) << QRect(421, 28, 380, 300);
    // 8 px off the screen's left and right edges.
    QTest::newRow("right edge") << QRect(1260, 0, 20, 24) << QRect(892, 28, 380, 300);
    QTest::newRow("left edge") << QRect(0, 0, 20, 24) << QRect(8, 28, 380, 300);
    QTest::newRow("top edge, pointer") << QRect(600, 780, 1, 1) << QRect(410, 476, 380, 300);
    QTest::newRow("bottom edge, room below the pointer only")
        << QRect(600, 280, 1, 1) << QRect(410, 285, 380, 507);
    QTest::newRow("bottom panel: above the icon")
        << QRect(600, 776, 24, 24) << QRect(421, 472, 380, 300);
    QTest::newRow("pointer, room below") << QRect(1000, 100, 1, 1) << QRect(810, 105, 380, 300);
    QTest::newRow("pointer, no room below") << QRect(1000, 600, 1, 1) << QRect(810, 296, 380, 300);
    QTest::newRow("no room either way: top-left kept on screen")
        << QRect(600, 400, 24, 24) << QRect(421, 0, 380, 900);
}

void TestTheme::placement() {
    QFETCH(QRect, anchor);
    QFETCH(QRect, expected);
    QCOMPARE(SettingsPopoverController::placement(anchor, expected.size(), QRect(0, 0, 1280, 800)),
             expected);
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
