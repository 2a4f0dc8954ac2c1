#include "settings/HelpPage.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "corva/BuildConfig.h"

namespace corva::HelpPage {

namespace {
constexpr auto kFile = "window-access.html";
}

QString windowAccessPath() {
    const QString installed = QDir(QString::fromUtf8(build::kInstallDataDir))
                                  .filePath(QStringLiteral("corva-agent/help/")) +
                              QLatin1String(kFile);
    const bool runsInstalled =
        QCoreApplication::instance() && QDir(QCoreApplication::applicationDirPath()) ==
                                            QDir(QString::fromUtf8(build::kInstallBinDir));
#ifdef CORVA_HELP_SOURCE_DIR
    const QString source = QStringLiteral(CORVA_HELP_SOURCE_DIR "/") + QLatin1String(kFile);
    if (!runsInstalled && QFileInfo::exists(source)) return source;
#endif
    return installed;
}

bool openWindowAccess() {
    const QString path = windowAccessPath();
    if (!QFileInfo::exists(path)) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace corva::HelpPage
