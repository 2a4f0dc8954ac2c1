#pragma once

#include <QString>

#include "model/StartAtLogin.h"

namespace corva {

// Start at login through the per-user XDG autostart entry. Stands aside when the program does
// not run from its installed location (a build-tree run) and while the system-wide entry
// exists, which then starts the agent for every user.
class LaunchAtLogin : public StartAtLogin {
  public:
    struct Paths {
        QString programDir;     // where the running program lives
        QString installBinDir;  // where an installation puts it
        QString programName;    // file name of the program inside installBinDir
        QString systemMarker;   // the system-wide autostart entry
        QString autostartDir;   // the per-user autostart folder
    };

    static constexpr const char* kEntryFileName = "tech.veldmark.corvane.agent.desktop";
    static constexpr const char* kSystemMarker =
        "/etc/xdg/autostart/tech.veldmark.corvane.agent.desktop";
    // The program package's own system-wide entry, which starts the agent at a user's first
    // login (when the user has no entry of their own yet). From the agent's first start on,
    // the per-user entry decides: the agent hides this one for the user with an entry of the
    // same name (Hidden=true) in the per-user folder.
    static constexpr const char* kFirstRunFileName = "tech.veldmark.corvane.agent-firstrun.desktop";

    // The running program's folder, the configured installation folder, the fixed marker and
    // $XDG_CONFIG_HOME/autostart (default ~/.config/autostart).
    static Paths defaultPaths();
    static bool systemWideMarkerExists();

    LaunchAtLogin() : paths_(defaultPaths()) {}
    explicit LaunchAtLogin(Paths paths) : paths_(std::move(paths)) {}

    const Paths& paths() const { return paths_; }
    QString entryPath() const;
    QString firstRunOverridePath() const;
    QString installedProgram() const;
    bool installed() const;
    // The entry exists and is not disabled (Hidden=true, X-GNOME-Autostart-enabled=false).
    bool registered() const;

    // Brings the registration in line with `wanted`; a failure is logged, nothing else.
    void apply(bool wanted) const override;
    // The system-wide entry of these paths exists.
    bool systemWide() const override;

    // The desktop entry written on registration.
    QString entryText() const;

  private:
    bool registerEntry(QString* error) const;
    bool unregisterEntry(QString* error) const;
    bool hideFirstRun(QString* error) const;

    Paths paths_;
};

}  // namespace corva
