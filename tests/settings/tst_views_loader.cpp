// The views module as the program gets it: loaded at run time (this test links neither it nor
// Qt Quick), only once a window is needed; a module file that is missing, broken or not the
// views gives one warning and no window, and asking again stays quiet.

#include <dlfcn.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "TempHome.h"
#include "capture/Probes.h"
#include "corva/BuildConfig.h"
#include "model/AppModel.h"
#include "settings/SettingsViewsLoader.h"

using namespace corva;

namespace {

class MissingAccess : public WindowAccess {
  public:
    bool isTrusted() override { return false; }
};

// Whether a file whose name contains `name` is mapped into this process.
bool mapped(const QString& name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return QString::fromLatin1(maps.readAll()).contains(name);
}

QString realModule() {
    return QDir(QString::fromUtf8(build::kViewsBuildDir))
        .filePath(QString::fromLatin1(build::kViewsFileName));
}

// The file of the shared library that defines `symbol` in this process.
QString libraryOf(const void* symbol) {
    Dl_info info{};
    return dladdr(symbol, &info) && info.dli_fname ? QString::fromLocal8Bit(info.dli_fname)
                                                   : QString();
}

const QString kWarning = QStringLiteral(
    "^CorvaAgent: the settings views cannot be loaded, no window will open \\(.*%1.*\\)$");

struct Rig {
    test::TempHome home;
    AppModel model{home.configDir()};
    MissingAccess access;
    SettingsViewsLoader views{{model, access, {}, nullptr}};
};

}  // namespace

class TestViewsLoader : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { SettingsViewsLoader::setModulePathsForTesting({}); }
    void cleanupTestCase() { SettingsViewsLoader::endModuleForTesting(); }

    void modulePaths();
    void unusableModule_data();
    void unusableModule();
    // Last: once loaded, the module stays for the rest of the process.
    void loadedOnlyWhenAWindowIsNeeded();
};

void TestViewsLoader::modulePaths() {
    const QStringList paths = SettingsViewsLoader::modulePaths();
    // Beside the program's installation first; then, for a program outside its installed
    // folder (this one), the build tree.
    QCOMPARE(paths.size(), 2);
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                        QString::fromUtf8(build::kViewsFromBinDir) + QLatin1Char('/') +
                        QString::fromLatin1(build::kViewsFileName));
    QCOMPARE(paths.at(0), installed);
    QVERIFY2(paths.at(0).contains(QStringLiteral("/corva-agent/")), qPrintable(paths.at(0)));
    QCOMPARE(paths.at(1), realModule());
    QVERIFY(QFileInfo(paths.at(1)).isFile());

    // Neither the current folder nor the library search path of the environment moves them.
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    qputenv("LD_LIBRARY_PATH", elsewhere.path().toUtf8());
    const QStringList again = SettingsViewsLoader::modulePaths();
    QVERIFY(QDir::setCurrent(before));
    qunsetenv("LD_LIBRARY_PATH");
    QCOMPARE(again, paths);
    for (const QString& p : paths) QVERIFY2(QDir::isAbsolutePath(p), qPrintable(p));
}

void TestViewsLoader::unusableModule_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");  // in the warning
    QTest::newRow("missing") << "missing"
                             << "not found in";
    QTest::newRow("not a library") << "text"
                                   << "invalid ELF header";
    QTest::newRow("truncated module") << "truncated"
                                      << "cut short";
    QTest::newRow("a library without the entry point")
        << "other"
        << "has no entry point corva_create_settings_views";
}

void TestViewsLoader::unusableModule() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("libcorva_views.so"));
    if (kind == QLatin1String("text")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a shared library\n");
    } else if (kind == QLatin1String("truncated")) {
        // The real module cut short, as a full disk or an interrupted copy leaves it.
        QFile real(realModule());
        QVERIFY(real.open(QIODevice::ReadOnly));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(real.read(4096));
    } else if (kind == QLatin1String("other")) {
        path = libraryOf(reinterpret_cast<const void*>(&qVersion));  // libQt6Core
        QVERIFY(!path.isEmpty());
    }
    SettingsViewsLoader::setModulePathsForTesting({path});

    Rig rig;
    QSystemTrayIcon icon;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(kWarning.arg(reason)));
    rig.views.showPermissionWindow();
    QVERIFY(!rig.views.isLoaded());
    QVERIFY(!rig.views.isPermissionWindowVisible());
    QVERIFY(!rig.views.permissionWindow());

    // Said once: the reminder and the menu ask again and again.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    rig.views.togglePopover(&icon);
    rig.views.showPermissionWindow();
    QVERIFY(!rig.views.isPopoverShown());
    QVERIFY(!rig.views.popover());
    QVERIFY(!mapped(QStringLiteral("libcorva_views.so")));
    QVERIFY(!mapped(QStringLiteral("libQt6Quick")));
}

void TestViewsLoader::loadedOnlyWhenAWindowIsNeeded() {
    Rig rig;
    // Questions, closing and the steps need no window: nothing is loaded.
    rig.views.setPermissionSteps(SettingsViews::AccessSteps::LogInAgain);
    rig.views.closePermissionWindow();
    rig.views.togglePopover(nullptr);  // no icon, no popover
    QVERIFY(!rig.views.isPopoverShown());
    QVERIFY(!rig.views.isPermissionWindowVisible());
    QVERIFY(!rig.views.popover());
    QVERIFY(!rig.views.permissionWindow());
    QVERIFY(!rig.views.isLoaded());
    for (const char* lib : {"libcorva_views.so", "libQt6Quick", "libQt6Qml"})
        QVERIFY2(!mapped(QString::fromLatin1(lib)), lib);

    rig.views.showPermissionWindow();
    QVERIFY(rig.views.isLoaded());
    for (const char* lib : {"libcorva_views.so", "libQt6Quick", "libQt6Qml"})
        QVERIFY2(mapped(QString::fromLatin1(lib)), lib);
    QWindow* window = rig.views.permissionWindow();
    QVERIFY(window);
    QVERIFY(rig.views.isPermissionWindowVisible());
    QCOMPARE(window->objectName(), QStringLiteral("PermissionWindow"));
    // The steps given before the module was there reached the view.
    QString steps;
    for (QObject* o : window->findChildren<QObject*>())
        if (o->property("steps").isValid()) steps = o->property("steps").toString();
    QCOMPARE(steps, QStringLiteral("relogin"));

    rig.views.closePermissionWindow();
    QVERIFY(!rig.views.isPermissionWindowVisible());
}

QTEST_MAIN(TestViewsLoader)
#include "tst_views_loader.moc"
