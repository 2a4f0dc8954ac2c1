#include "platform/linux/AppResolver.h"

#include <optional>

#include "platform/linux/BoundedRead.h"
#include "platform/linux/ProcParsers.h"

namespace corva {

namespace {

// The window's process controls its own root folder, so what is read there may be a FIFO, a
// link or an endless file: anything but a small regular file reads as nothing.
QByteArray readSmall(const QString& path) {
    return BoundedRead::read(path, 64 * 1024).value_or(QByteArray());
}

// Its root may also be a file system of its own making (a FUSE mount), where even open() can
// wait for good; a real sandbox's file is read in microseconds.
constexpr std::chrono::milliseconds kSandboxReadLimit{200};

}  // namespace

AppResolver::AppResolver(DesktopEntryIndex& apps, QString locale)
    : apps_(apps), locale_(locale.isEmpty() ? DesktopEntry::environmentLocale() : locale) {
    apps_.keepNamesFor(locale_);
}

quint64 AppResolver::generation() {
    if (apps_.generation() != indexGen_) {
        cache_.clear();
        indexGen_ = apps_.generation();
        ++generation_;
    }
    return generation_;
}

AppResolver::App AppResolver::resolve(const AppHints& h) {
    generation();
    const QString key = h.gtkId + QChar(0) + h.kdeFile + QChar(0) + h.wmInstance + QChar(0) +
                        h.wmClass + QChar(0) + QString::number(h.pid);
    auto it = cache_.constFind(key);
    if (it == cache_.constEnd()) {
        if (cache_.size() >= 512) cache_.clear();
        it = cache_.insert(key, lookUp(h));
    }
    return *it;
}

QString AppResolver::sandboxAppId(qint32 pid) const {
    if (pid <= 0) return {};
    const QString dir = procRoot_ + QLatin1Char('/') + QString::number(pid);
    QString id =
        procfs::flatpakAppId(BoundedRead::readWithin(dir + QStringLiteral("/root/.flatpak-info"),
                                                     64 * 1024, kSandboxReadLimit)
                                 .value_or(QByteArray()));
    if (id.isEmpty()) id = procfs::snapAppId(readSmall(dir + QStringLiteral("/cgroup")));
    return id;
}

AppResolver::App AppResolver::lookUp(const AppHints& p) {
    // Down the order until an installed entry answers: an id that names no entry (Thunar's
    // GTK id org.xfce.Thunar beside thunar.desktop) does not stop the WM_CLASS lookup.
    QString claimed;  // the first id a hint gave, used when no entry answers at all
    std::optional<DesktopEntry> entry;
    auto byId = [&](QString candidate) {
        if (entry || candidate.isEmpty()) return;
        if (candidate.endsWith(QLatin1String(".desktop"))) candidate.chop(8);
        if (claimed.isEmpty()) claimed = candidate;
        entry = apps_.byId(candidate);
    };
    byId(p.gtkId);
    byId(p.kdeFile);
    if (!entry) byId(sandboxAppId(p.pid));
    for (const QString& cls : {p.wmInstance, p.wmClass})
        if (!entry && !cls.isEmpty()) entry = apps_.byStartupWMClass(cls);
    for (const QString& cls : {p.wmInstance, p.wmClass})
        if (!entry && !cls.isEmpty()) entry = apps_.byId(cls);
    // A WM_CLASS of one string (no NUL) or with an empty class still names the program by its
    // instance; so does an XWayland window for which sway reports only the instance.
    const QString wmClass = p.wmClass.isEmpty() ? p.wmInstance : p.wmClass;
    QString id;
    if (entry)
        id = entry->id;
    else if (!claimed.isEmpty())
        id = claimed;
    else
        id = wmClass;
    if (id.isEmpty()) id = QStringLiteral("unknown");
    App app;
    app.bundleID = id;
    if (entry) app.appName = entry->localizedName(locale_);
    if (app.appName.isEmpty()) app.appName = wmClass.isEmpty() ? id : wmClass;
    return app;
}

}  // namespace corva
