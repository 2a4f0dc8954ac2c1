#include "platform/linux/DesktopEntryIndex.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/linux/BoundedRead.h"

namespace corva {

namespace {

// A desktop entry is a few KiB; anything longer is not read at all.
constexpr qsizetype kMaxEntryBytes = 256 * 1024;

}  // namespace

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

DesktopEntryIndex::DesktopEntryIndex(QStringList dataDirs, QObject* parent) : QObject(parent) {
    for (const QString& data : dataDirs.isEmpty() ? defaultDataDirs() : dataDirs) {
        Folder f;
        f.data = data;
        f.apps = data + QStringLiteral("/applications");
        folders_.append(std::move(f));
    }
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
            &DesktopEntryIndex::folderChanged);
    rescanTimer_.setSingleShot(true);
    connect(&rescanTimer_, &QTimer::timeout, this, &DesktopEntryIndex::rescanChanged);
    for (const QString& key : DesktopEntry::nameKeys(DesktopEntry::environmentLocale()))
        keptNames_.insert(key);
    rebuildIfStale();
}

void DesktopEntryIndex::keepNamesFor(const QString& locale) {
    for (const QString& key : DesktopEntry::nameKeys(locale)) {
        if (keptNames_.contains(key)) continue;
        keptNames_.insert(key);
        // Read again at the next lookup, with this language's names.
        for (Folder& f : folders_) f.dirty = true;
        stale_ = true;
    }
}

void DesktopEntryIndex::setRescanDelays(std::chrono::milliseconds settle,
                                        std::chrono::milliseconds interval) {
    settle_ = settle;
    interval_ = interval;
    if (rescanTimer_.isActive()) {
        rescanTimer_.stop();
        scheduleRescan();
    }
}

void DesktopEntryIndex::folderChanged(const QString& path) {
    for (Folder& f : folders_) {
        if (path == f.data || path == f.apps || path.startsWith(f.apps + QLatin1Char('/'))) {
            f.dirty = true;
            scheduleRescan();
        }
    }
}

void DesktopEntryIndex::scheduleRescan() {
    // Never restarted by a further change: a folder touched every second is still read.
    if (rescanTimer_.isActive()) return;
    std::chrono::milliseconds wait = settle_;
    if (sinceRescan_.isValid())
        wait = std::max(settle_, interval_ - std::chrono::milliseconds(sinceRescan_.elapsed()));
    rescanTimer_.start(wait);
}

void DesktopEntryIndex::rescanChanged() {
    // A full read for another language may have taken the change in meanwhile.
    if (std::none_of(folders_.cbegin(), folders_.cend(), [](const Folder& f) { return f.dirty; }))
        return;
    sinceRescan_.start();
    stale_ = true;
    rebuildIfStale();
}

void DesktopEntryIndex::scan(Folder& f, const QString& dir, const QString& prefix,
                             QSet<QString>& seen, Budget& budget) {
    watcher_.addPath(dir);
    f.watched << dir;
    // Listed name by name and only up to the budget, so that a folder of a million names costs
    // no more than the budget; sorted then, for the same order on every read. The suffix is
    // compared by hand: a name filter would be turned into a regular expression, and the regex
    // engine's pages would stay resident for the agent's whole run.
    QStringList files;
    QStringList subdirs;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (--budget.entries < 0) {
            budget.exceeded = true;
            break;
        }
        const QFileInfo fi = it.fileInfo();
        // Linked folders are not entered: two links back to "." would make the walk endless,
        // and a link to "/" would walk the whole file system.
        if (fi.isDir()) {
            if (!fi.isSymLink()) subdirs << fi.fileName();
        } else if (fi.fileName().endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)) {
            files << fi.fileName();
        }
    }
    files.sort();
    subdirs.sort();
    for (const QString& name : std::as_const(files)) {
        const QString id = prefix + name.chopped(8);
        const QString key = id.toLower();
        if (seen.contains(key)) continue;  // the same id came earlier in this folder
        // Any program of the user can put a FIFO, a device or a link to an endless file here.
        // Links are followed (installers link entries into these folders), but only a small
        // regular file is read; anything else is skipped like an unreadable file.
        const std::optional<QByteArray> text = BoundedRead::read(
            dir + QLatin1Char('/') + name, kMaxEntryBytes, BoundedRead::Links::Follow);
        if (!text) continue;
        budget.bytes -= text->size();
        if (budget.bytes < 0) {
            budget.exceeded = true;
            return;
        }
        seen.insert(key);
        std::optional<DesktopEntry> e = DesktopEntry::parse(*text, id);
        // Hidden or broken entries still shadow lower folders' files of the same id.
        f.ids.append({key, e ? f.entries.size() : -1});
        if (!e) continue;
        for (auto n = e->localizedNames.begin(); n != e->localizedNames.end();)
            n = keptNames_.contains(n.key()) ? std::next(n) : e->localizedNames.erase(n);
        e->localizedNames.squeeze();
        f.entries.append(std::move(*e));
    }
    if (budget.exceeded) return;
    for (const QString& sub : std::as_const(subdirs)) {
        if (--budget.subfolders < 0) budget.exceeded = true;
        if (budget.exceeded) return;
        scan(f, dir + QLatin1Char('/') + sub, prefix + sub + QLatin1Char('-'), seen, budget);
    }
}

void DesktopEntryIndex::read(Folder& f) {
    f.dirty = false;
    if (!f.watched.isEmpty()) watcher_.removePaths(f.watched);
    f.watched.clear();
    f.entries.clear();
    f.ids.clear();
    if (!QFileInfo(f.apps).isDir()) {
        if (QFileInfo(f.data).isDir()) {
            watcher_.addPath(f.data);  // notices an applications folder created later
            f.watched << f.data;
        }
        f.overLimit = false;
        return;
    }
    QSet<QString> seen;
    Budget budget;
    scan(f, f.apps, QString(), seen, budget);
    f.entries.squeeze();
    if (budget.exceeded && !f.overLimit) {
        qWarning().noquote() << QStringLiteral(
                                    "CorvaAgent: parte de %1 ignorada: mais de %2 entradas, "
                                    "%3 pastas ou %4 MiB")
                                    .arg(f.apps)
                                    .arg(kMaxEntriesPerFolder)
                                    .arg(kMaxSubfoldersPerFolder)
                                    .arg(kMaxBytesPerFolder / (1024 * 1024));
    }
    f.overLimit = budget.exceeded;
}

void DesktopEntryIndex::rebuildIfStale() {
    if (!stale_) return;
    stale_ = false;
    ++generation_;
    for (Folder& f : folders_)
        if (f.dirty) read(f);
    // Merged anew from every folder's last reading: only the changed folders were read.
    byId_.clear();
    byWMClass_.clear();
    size_ = 0;
    for (const Folder& f : std::as_const(folders_)) {
        for (const auto& [key, i] : f.ids) {
            if (byId_.contains(key)) continue;  // shadowed by a folder of higher precedence
            const DesktopEntry* e = i < 0 ? nullptr : &f.entries.at(i);
            byId_.insert(key, e);
            if (!e) continue;
            ++size_;
            const QString cls = e->startupWMClass.toLower();
            if (!cls.isEmpty() && !byWMClass_.contains(cls)) byWMClass_.insert(cls, e);
        }
    }
}

std::optional<DesktopEntry> DesktopEntryIndex::byId(const QString& id) {
    rebuildIfStale();
    if (const DesktopEntry* e = byId_.value(id.toLower())) return *e;
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntryIndex::byStartupWMClass(const QString& wmClass) {
    rebuildIfStale();
    if (const DesktopEntry* e = byWMClass_.value(wmClass.toLower())) return *e;
    return std::nullopt;
}

}  // namespace corva
