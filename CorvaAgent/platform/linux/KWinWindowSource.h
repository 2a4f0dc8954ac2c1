#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

#include "platform/linux/AppResolver.h"
#include "platform/linux/WindowSource.h"

class QDBusMessage;
class QDBusServiceWatcher;

namespace corva {

// The window in front on KDE Plasma (Wayland). KWin tells nobody about its windows, so the
// agent loads a small script of its own into KWin (org.kde.KWin /Scripting) that calls
// WindowChanged on this object at every activation and caption change. The call is accepted
// only from the bus name that owns org.kde.KWin: anyone else on the session bus could call it
// too. A tick reads what the last call said; the script is loaded again whenever another
// process takes org.kde.KWin (KWin restarted).
class KWinWindowSource : public QObject, public WindowSource, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "tech.veldmark.corvane.agent.KWin")
  public:
    // `scriptTemplate`: the script file with AGENT_BUS_NAME where this connection's unique
    // name goes; empty: the installed one (the source tree's in a build-tree run). The filled
    // copy is written to `scriptDir`; empty: corva-agent/ in the user's runtime folder.
    KWinWindowSource(QDBusConnection bus, AppResolver& apps, QString scriptTemplate = {},
                     QString scriptDir = {}, QObject* parent = nullptr);
    ~KWinWindowSource() override;

    std::optional<Info> current() override;
    // True once the KWin that owns org.kde.KWin now has reported through the script.
    bool isTrusted() override;
    QString backendName() const override { return QStringLiteral("KWin"); }

    static QString defaultScriptTemplate();

    static constexpr int kCallTimeoutMs = 250;
    static constexpr auto kObjectPath = "/tech/veldmark/corvane/agent/KWin";
    static constexpr auto kPluginName = "corva-agent-focus";

  public slots:
    // Called by the script: the active window's resource class, desktop file name, caption
    // and pid (as text); all empty and "0" when no window is active.
    Q_SCRIPTABLE void WindowChanged(const QString& resourceClass, const QString& desktopFile,
                                    const QString& caption, const QString& pid);

  signals:
    // After an accepted report, and when KWin went away.
    void windowChanged();

  private:
    void askOwner();
    void ownerChanged(const QString& owner);
    void loadScript(int attempt);
    void retryLoad(int attempt);
    void callScripting(const QString& method, const QVariantList& args,
                       std::function<void(const QDBusMessage&)> then);
    QString writeScript() const;

    QDBusConnection bus_;
    AppResolver& resolver_;
    QString template_;
    QString scriptDir_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QString owner_;          // unique name owning org.kde.KWin; empty while none
    quint64 ownerGen_ = 0;   // bumped at every owner change, so stale replies are dropped
    bool answered_ = false;  // the current owner has reported at least once
    // What the last accepted report said; no value when no window is active.
    std::optional<AppHints> hints_;
    QString title_;
    bool exported_ = false;
};

}  // namespace corva
