#include "settings/SettingsViewsLoader.h"

#include <dlfcn.h>
#include <elf.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <optional>

#include "corva/BuildConfig.h"

namespace corva {

namespace {

std::optional<QStringList>& pathsForTesting() {
    static std::optional<QStringList> paths;
    return paths;
}

// Whether every segment that the dynamic loader maps from the ELF file at `path` lies inside the
// file. The loader maps them without looking at the file's size, and touching a page past its
// end (a module cut short by a full disk or an interrupted copy) kills the process with SIGBUS.
bool segmentsInside(const QString& path, QString& why) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const qint64 size = file.size();
    Elf64_Ehdr header{};
    if (file.read(reinterpret_cast<char*>(&header), sizeof header) != qint64(sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)) {
        why = path + QStringLiteral(": invalid ELF header");
        return false;
    }
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!file.seek(qint64(header.e_phoff) + i * qint64(sizeof segment)) ||
            file.read(reinterpret_cast<char*>(&segment), sizeof segment) !=
                qint64(sizeof segment) ||
            (segment.p_type == PT_LOAD && segment.p_offset + segment.p_filesz > quint64(size))) {
            why = path + QStringLiteral(": the file is cut short");
            return false;
        }
    }
    return true;
}

// The entry point of the first module file in `paths` that exists, or null with the reason.
CorvaCreateSettingsViews loadEntry(const QStringList& paths, QString& why) {
    for (const QString& path : paths) {
        if (!QFileInfo(path).isFile()) continue;
        if (!segmentsInside(path, why)) return nullptr;
        // Every symbol bound now: a module that does not fit this program fails here, at once,
        // not at its first call.
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            why = QString::fromLocal8Bit(dlerror());
            return nullptr;
        }
        if (void* entry = dlsym(handle, kCorvaCreateSettingsViews))
            return reinterpret_cast<CorvaCreateSettingsViews>(entry);
        why = path + QStringLiteral(" has no entry point ") +
              QString::fromLatin1(kCorvaCreateSettingsViews);
        dlclose(handle);
        return nullptr;
    }
    why = QStringLiteral("not found in ") + paths.join(QStringLiteral(", "));
    return nullptr;
}

}  // namespace

SettingsViewsLoader::SettingsViewsLoader(Context context) : context_(std::move(context)) {}

SettingsViewsLoader::~SettingsViewsLoader() = default;

QStringList SettingsViewsLoader::modulePaths() {
    if (pathsForTesting()) return *pathsForTesting();
    const QString file = QString::fromLatin1(build::kViewsFileName);
    const QDir programDir(QCoreApplication::applicationDirPath());
    QStringList paths{QDir::cleanPath(
        programDir.filePath(QString::fromUtf8(build::kViewsFromBinDir)) + QLatin1Char('/') + file)};
    if (programDir != QDir(QString::fromUtf8(build::kInstallBinDir)))
        paths << QDir(QString::fromUtf8(build::kViewsBuildDir)).filePath(file);
    return paths;
}

void SettingsViewsLoader::setModulePathsForTesting(const QStringList& paths) {
    if (paths.isEmpty())
        pathsForTesting().reset();
    else
        pathsForTesting() = paths;
}

void SettingsViewsLoader::endModuleForTesting() {
    for (const QString& path : modulePaths()) {
        // Only a module this process has loaded already; never loads one.
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) continue;
        if (void* end = dlsym(handle, kCorvaEndSettingsViews))
            reinterpret_cast<CorvaEndSettingsViews>(end)();
        dlclose(handle);  // the reference RTLD_NOLOAD took
    }
}

SettingsViews* SettingsViewsLoader::views() {
    if (views_ || failed_) return views_.get();
    QString why;
    if (CorvaCreateSettingsViews create = loadEntry(modulePaths(), why)) {
        views_.reset(create(context_));
        views_->setPermissionSteps(steps_);
    } else {
        // Once: the reminder asks for the permission window every minute.
        failed_ = true;
        qWarning().noquote() << QStringLiteral(
                                    "CorvaAgent: the settings views cannot be loaded, no window "
                                    "will open (%1)")
                                    .arg(why);
    }
    return views_.get();
}

void SettingsViewsLoader::togglePopover(QSystemTrayIcon* from) {
    if (!from) return;
    if (SettingsViews* v = views()) v->togglePopover(from);
}

bool SettingsViewsLoader::isPopoverShown() const {
    return views_ && views_->isPopoverShown();
}

QWindow* SettingsViewsLoader::popover() const {
    return views_ ? views_->popover() : nullptr;
}

void SettingsViewsLoader::setPermissionSteps(AccessSteps steps) {
    steps_ = steps;
    if (views_) views_->setPermissionSteps(steps);
}

void SettingsViewsLoader::showPermissionWindow() {
    if (SettingsViews* v = views()) v->showPermissionWindow();
}

void SettingsViewsLoader::closePermissionWindow() {
    if (views_) views_->closePermissionWindow();
}

bool SettingsViewsLoader::isPermissionWindowVisible() const {
    return views_ && views_->isPermissionWindowVisible();
}

QWindow* SettingsViewsLoader::permissionWindow() const {
    return views_ ? views_->permissionWindow() : nullptr;
}

}  // namespace corva
