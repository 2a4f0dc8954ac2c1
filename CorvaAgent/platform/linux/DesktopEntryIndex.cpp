#include "platform/linux/DesktopEntryIndex.h"

#include <QDir>
#include <QSet>
#include <iterator>

#include "platform/linux/BoundedRead.h"

namespace corva {

QStringList DesktopEntryIndex::defaultDataDirs() {
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    dirs << home;
    QString sys = qEnvironmentVariable("XDG_DATA_DIRS");
    if (sys.isEmpty()) sys = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : sys.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (!dirs.contains(d)) dirs << d;
    return dirs;
}

DesktopEntryIndex::DesktopEntryIndex(QStringList dataDirs, QObject* parent)
    : QObject(parent), dataDirs_(dataDirs.isEmpty() ? defaultDataDirs() : std::move(dataDirs)) {
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { stale_ = true; });
    for (const QString& key : DesktopEntry::nameKeys(DesktopEntry::environmentLocale()))
        keptNames_.insert(key);
    rebuildIfStale();
}

void DesktopEntryIndex::keepNamesFor(const QString& locale) {
    for (const QString& key : DesktopEntry::nameKeys(locale)) {
        if (keptNames_.contains(key)) continue;
        keptNames_.insert(key);
        stale_ = true;  // read again at the next lookup, with this language's names
    }
}

void DesktopEntryIndex::scan(const QString& root, const QString& dir, const QString& prefix) {
    QDir d(dir);
    watcher_.addPath(dir);
    // The suffix is compared by hand: a name filter would be turned into a regular expression,
    // and the regex engine's pages would stay resident for the agent's whole run.
    const QFileInfoList files = d.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& fi : files) {
        if (!fi.fileName().endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)) continue;
        const QString id = prefix + fi.completeBaseName();
        const QString key = id.toLower();
        if (byId_.contains(key)) continue;  // shadowed by a folder of higher precedence
        // Any program of the user can put a FIFO, a device or a link to an endless file here.
        // Links are followed (installers link entries into these folders), but only a small
        // regular file is read; anything else is skipped like an unreadable file.
        const std::optional<QByteArray> text =
            BoundedRead::read(fi.filePath(), 256 * 1024, BoundedRead::Links::Follow);
        if (!text) continue;
        std::optional<DesktopEntry> e = DesktopEntry::parse(*text, id);
        // Hidden or broken entries still shadow lower folders' files of the same id.
        byId_.insert(key, e ? entries_.size() : -1);
        if (!e) continue;
        for (auto it = e->localizedNames.begin(); it != e->localizedNames.end();)
            it = keptNames_.contains(it.key()) ? std::next(it) : e->localizedNames.erase(it);
        e->localizedNames.squeeze();
        if (!e->startupWMClass.isEmpty() && !byWMClass_.contains(e->startupWMClass.toLower()))
            byWMClass_.insert(e->startupWMClass.toLower(), entries_.size());
        entries_.append(std::move(*e));
    }
    // Linked folders are not entered: two links back to "." would make the walk endless, and a
    // link to "/" would walk the whole file system.
    const QFileInfoList subdirs =
        d.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& sub : subdirs)
        scan(root, sub.filePath(), prefix + sub.fileName() + QLatin1Char('-'));
}

void DesktopEntryIndex::rebuildIfStale() {
    if (!stale_) return;
    stale_ = false;
    ++generation_;
    entries_.clear();
    byId_.clear();
    byWMClass_.clear();
    if (const QStringList watched = watcher_.directories(); !watched.isEmpty())
        watcher_.removePaths(watched);
    for (const QString& data : dataDirs_) {
        const QString apps = data + QStringLiteral("/applications");
        if (QFileInfo(apps).isDir())
            scan(apps, apps, QString());
        else if (QFileInfo(data).isDir())
            watcher_.addPath(data);  // notices an applications folder created later
    }
}

std::optional<DesktopEntry> DesktopEntryIndex::byId(const QString& id) {
    rebuildIfStale();
    const qsizetype i = byId_.value(id.toLower(), -1);
    if (i < 0) return std::nullopt;
    return entries_.at(i);
}

std::optional<DesktopEntry> DesktopEntryIndex::byStartupWMClass(const QString& wmClass) {
    rebuildIfStale();
    const qsizetype i = byWMClass_.value(wmClass.toLower(), -1);
    if (i < 0) return std::nullopt;
    return entries_.at(i);
}

}  // namespace corva
