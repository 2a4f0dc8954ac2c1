#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/linux/DesktopEntry.h"

namespace corva {

// The installed applications' desktop entries, by id and by StartupWMClass, read from the
// `applications` folders of $XDG_DATA_HOME and $XDG_DATA_DIRS. Built once, and again on the
// first lookup after a folder changed, so a tick never reads the folders itself.
class DesktopEntryIndex : public QObject {
    Q_OBJECT
  public:
    // `dataDirs` in precedence order; empty: the XDG base directories of the environment.
    explicit DesktopEntryIndex(QStringList dataDirs = {}, QObject* parent = nullptr);

    // Entries keep only the translated names that localizedName(locale) can pick, for the
    // environment's locale and every locale named here (an entry carries some 80 otherwise).
    void keepNamesFor(const QString& locale);

    // Case-insensitive lookups; the first folder in precedence order wins.
    std::optional<DesktopEntry> byId(const QString& id);
    std::optional<DesktopEntry> byStartupWMClass(const QString& wmClass);

    // Bumped on every rebuild, so that callers can drop what they derived from it. Rebuilds
    // first when a folder changed: a caller that answers from its own cache and never looks
    // anything up still learns of an entry installed meanwhile.
    quint64 generation() {
        rebuildIfStale();
        return generation_;
    }
    int size() const { return int(entries_.size()); }

    static QStringList defaultDataDirs();

  private:
    void rebuildIfStale();
    void scan(const QString& root, const QString& dir, const QString& prefix);

    QStringList dataDirs_;
    QFileSystemWatcher watcher_;
    bool stale_ = true;
    quint64 generation_ = 0;
    QSet<QString> keptNames_;
    QList<DesktopEntry> entries_;
    QHash<QString, qsizetype> byId_;       // lower-case id -> entries_ index
    QHash<QString, qsizetype> byWMClass_;  // lower-case StartupWMClass -> entries_ index
};

}  // namespace corva
