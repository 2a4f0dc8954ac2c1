#pragma once

#include <QHash>
#include <QString>

#include "platform/linux/DesktopEntryIndex.h"

namespace corva {

// What a display server or compositor tells about the window in front, before it is turned
// into an application: X11 window properties, or what a Wayland compositor reports.
struct AppHints {
    QString gtkId;       // _GTK_APPLICATION_ID, or a compositor's application id
    QString kdeFile;     // _KDE_NET_WM_DESKTOP_FILE, or a compositor's desktop-file name
    QString wmInstance;  // WM_CLASS instance
    QString wmClass;     // WM_CLASS class (or what a compositor reports in its place)
    qint32 pid = 0;      // 0 when unknown
};

// Turns those hints into the application identifier and name, in the order the desktop's own
// shells use: the GTK or KDE id, the sandbox's application id, the installed desktop entry by
// StartupWMClass or file name, the WM_CLASS class (the instance when the class is empty),
// "unknown". Shared by every window source so that the same application is named alike on X11
// and on each Wayland compositor.
class AppResolver {
  public:
    struct App {
        QString bundleID;
        QString appName;
    };

    // `locale` picks the localised application name ("pt_BR"); empty: LC_ALL, LC_MESSAGES,
    // LANG of the environment.
    explicit AppResolver(DesktopEntryIndex& apps, QString locale = {});

    // Answers are cached by their hints; the cache is forgotten when the index is rebuilt.
    App resolve(const AppHints& hints);

    // Bumped whenever cached answers were forgotten, so callers can drop what they derived.
    quint64 generation();

    // Root of the process's files in /proc; tests point it at a fixture tree.
    void setProcRoot(const QString& root) { procRoot_ = root; }

  private:
    App lookUp(const AppHints& hints);
    QString sandboxAppId(qint32 pid) const;

    DesktopEntryIndex& apps_;
    QString locale_;
    QString procRoot_ = QStringLiteral("/proc");
    QHash<QString, App> cache_;
    quint64 indexGen_ = 0;
    quint64 generation_ = 0;
};

}  // namespace corva
