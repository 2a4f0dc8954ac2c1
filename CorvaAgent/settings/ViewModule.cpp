#include "settings/ViewModule.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibrary>

#include "corva/BuildConfig.h"
#include "i18n/Translations.h"
#include "settings/ViewHost.h"

namespace corva {

namespace {

ViewModule::Factory gInProcess = nullptr;
ViewHost* gHost = nullptr;
bool gTried = false;

}  // namespace

void ViewModule::provideInProcess(Factory factory) {
    gInProcess = factory;
}

QString ViewModule::path() {
    const bool installed = QDir::cleanPath(QCoreApplication::applicationDirPath()) ==
                           QDir::cleanPath(QString::fromUtf8(build::kInstallBinDir));
    const QString dir =
        QString::fromUtf8(installed ? build::kInstallModuleDir : build::kBuildModuleDir);
    return dir + QStringLiteral("/libcorva_views.so");
}

ViewHost* ViewModule::host() {
    if (gHost || gTried) return gHost;
    gTried = true;
    if (gInProcess) {
        gHost = gInProcess();
    } else {
        // Kept for the life of the process: its windows and engine live as long.
        auto* library = new QLibrary(path());
        using Entry = ViewHost* (*)();
        if (auto entry = reinterpret_cast<Entry>(library->resolve("corva_view_host")))
            gHost = entry();
        else
            qWarning().noquote() << QStringLiteral("CorvaAgent: ") + library->errorString();
    }
    if (gHost) gHost->followLanguage(Translations::instance());
    return gHost;
}

bool ViewModule::isLoaded() {
    return gHost != nullptr;
}

}  // namespace corva
