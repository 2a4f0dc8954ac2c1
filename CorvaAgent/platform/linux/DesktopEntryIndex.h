#pragma once

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <optional>

#include "platform/linux/DesktopEntry.h"

namespace corva {

// The installed applications' desktop entries, by id and by StartupWMClass, read from the
// `applications` folders of $XDG_DATA_HOME and $XDG_DATA_DIRS. Built once; a folder that
// changes is read again on the event loop, a short while after its first change and never
// more often than once per rescan interval, so neither a tick nor a program that keeps
// touching a folder makes the agent read the folders over and over.
class DesktopEntryIndex : public QObject {
    Q_OBJECT
  public:
    // An installer writes several files in a row: the first change waits this long for the rest.
    static constexpr std::chrono::milliseconds kSettle{2000};
    // Changes after a rescan wait until this long after it, however many of them come.
    static constexpr std::chrono::milliseconds kRescanInterval{30000};
    // What one applications folder, with its subfolders, may make the agent read, keep and
    // watch: a desktop has some hundreds of entries of a few KiB in a handful of folders. What
    // lies beyond the first kMaxEntriesPerFolder names (files and folders of any kind), beyond
    // kMaxBytesPerFolder read in all, or beyond kMaxSubfoldersPerFolder folders is skipped.
    static constexpr int kMaxEntriesPerFolder = 10000;
    static constexpr qint64 kMaxBytesPerFolder = qint64(32) * 1024 * 1024;
    static constexpr int kMaxSubfoldersPerFolder = 256;

    // `dataDirs` in precedence order; empty: the XDG base directories of the environment.
    explicit DesktopEntryIndex(QStringList dataDirs = {}, QObject* parent = nullptr);

    // Entries keep only the translated names that localizedName(locale) can pick, for the
    // environment's locale and every locale named here (an entry carries some 80 otherwise).
    void keepNamesFor(const QString& locale);

    // Case-insensitive lookups; the first folder in precedence order wins.
    std::optional<DesktopEntry> byId(const QString& id);
    std::optional<DesktopEntry> byStartupWMClass(const QString& wmClass);

    // Bumped on every rebuild, so that callers can drop what they derived from it.
    quint64 generation() {
        rebuildIfStale();
        return generation_;
    }
    int size() const { return size_; }

    // The delays above; tests that install and remove entries in turn shorten them. A rescan
    // already waiting is timed anew.
    void setRescanDelays(std::chrono::milliseconds settle, std::chrono::milliseconds interval);

    static QStringList defaultDataDirs();

  private:
    // One data folder of $XDG_DATA_DIRS and what its `applications` folder held when last read.
    struct Folder {
        QString data;
        QString apps;  // data + "/applications"
        QList<DesktopEntry> entries;
        // Lower-case id and index into `entries`, -1 for a hidden or broken entry (it still
        // shadows the entries of that id in later folders); in the order they were found.
        QList<std::pair<QString, qsizetype>> ids;
        QStringList watched;
        bool dirty = true;
        bool overLimit = false;  // said once in the log, again only after it was under
    };
    struct Budget {
        int entries = kMaxEntriesPerFolder;
        qint64 bytes = kMaxBytesPerFolder;
        int subfolders = kMaxSubfoldersPerFolder;
        bool exceeded = false;
    };

    void folderChanged(const QString& path);
    void scheduleRescan();
    void rescanChanged();
    void rebuildIfStale();
    void read(Folder& f);
    void scan(Folder& f, const QString& dir, const QString& prefix, QSet<QString>& seen,
              Budget& budget);

    QList<Folder> folders_;
    QFileSystemWatcher watcher_;
    QTimer rescanTimer_;
    QElapsedTimer sinceRescan_;  // since the last rescan for a change; invalid before the first
    std::chrono::milliseconds settle_ = kSettle;
    std::chrono::milliseconds interval_ = kRescanInterval;
    bool stale_ = true;
    quint64 generation_ = 0;
    int size_ = 0;
    QSet<QString> keptNames_;
    QHash<QString, const DesktopEntry*> byId_;       // lower-case id; null: hidden or broken
    QHash<QString, const DesktopEntry*> byWMClass_;  // lower-case StartupWMClass
};

}  // namespace corva
