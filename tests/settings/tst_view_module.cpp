// The QML stack is a module of its own: the agent does not link it, and a process maps it only
// once a view is first asked for, after which the module's views work on their own (palette
// and logo shapes registered, resources found).
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "settings/ViewHost.h"
#include "settings/ViewModule.h"

using corva::ViewModule;

namespace {

bool mapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

}  // namespace

class TestViewModule : public QObject {
    Q_OBJECT
  private slots:
    void agentDoesNotLinkQml() {
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"),
                      {QStringLiteral("-d"),
                       QStringLiteral(CORVA_BINARY_DIR "/CorvaAgent/shell/corva-agent")});
        QVERIFY(readelf.waitForFinished(20000));
        const QByteArray needed = readelf.readAllStandardOutput();
        QVERIFY2(needed.contains("libQt6Widgets"), needed.constData());
        QVERIFY2(!needed.contains("libQt6Quick"), needed.constData());
        QVERIFY2(!needed.contains("libQt6Qml"), needed.constData());
    }

    void loadedOnFirstUse() {
        QVERIFY(!ViewModule::isLoaded());
        QVERIFY(!mapped("libQt6Quick"));
        QVERIFY(!mapped("libQt6Qml"));

        corva::ViewHost* views = ViewModule::host();
        QVERIFY2(views, qPrintable(ViewModule::path()));
        QVERIFY(ViewModule::isLoaded());
        QCOMPARE(ViewModule::host(), views);  // once for the process
        QVERIFY(mapped("libQt6Quick"));
        QVERIFY(!views->hasEngine());  // the engine waits for the first view

        std::unique_ptr<QWindow> logo(
            views->createView(QStringLiteral("CorvaLogo.qml"), {{QStringLiteral("size"), 64}}));
        QVERIFY(logo);
        QVERIFY(views->hasEngine());
        QCOMPARE(logo->width(), 64);
        QVERIFY(!views->createView(QStringLiteral("NoSuchView.qml"), {}));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestViewModule test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_view_module.moc"
