#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "platform/linux/AppResolver.h"
#include "platform/linux/WindowSource.h"

class QDBusMessage;
class QDBusServiceWatcher;

namespace corva {

// The window in front on GNOME Shell (Wayland), from the agent's own shell extension: it
// exports an object on the shell's bus connection that answers the focused window and signals
// every change. Only the bus name that owns org.gnome.Shell is asked, and only its signals are
// taken. Until the shell has loaded the extension access is missing, and the agent asks the
// shell to enable it (a newly installed extension is seen only from the next login on).
class GnomeShellWindowSource : public QObject, public WindowSource, protected QDBusContext {
    Q_OBJECT
  public:
    GnomeShellWindowSource(QDBusConnection bus, AppResolver& apps, QObject* parent = nullptr);
    ~GnomeShellWindowSource() override;

    std::optional<Info> current() override;
    // True once the shell that owns org.gnome.Shell now has answered through the extension;
    // while it has not, asks again (at most every 2 s, without waiting for the answer), and
    // once it has, every minute, so that an extension switched off is noticed.
    bool isTrusted() override;
    QString backendName() const override { return QStringLiteral("GNOME Shell"); }

    // Both forms of the extension: GNOME 43-44 and GNOME 45 and later.
    static QStringList extensionUuids();

    static constexpr int kCallTimeoutMs = 250;
    static constexpr auto kObjectPath = "/tech/veldmark/corvane/agent/Focus";
    static constexpr auto kInterface = "tech.veldmark.corvane.agent.Focus";
    static constexpr auto kAskAgain = std::chrono::seconds(2);
    static constexpr auto kCheckAgain = std::chrono::seconds(60);
    static constexpr auto kEnableAgain = std::chrono::seconds(60);
    // A shell that has just started may still be reading its extensions and refuse one it
    // does not know yet: for this long after it appears, asking again follows kAskAgain.
    static constexpr auto kEnableEarly = std::chrono::seconds(30);

  signals:
    // After an answer or a signal from the shell was taken, and when the shell went away.
    void windowChanged();

  private slots:
    void onChanged(const QString& appId, const QString& wmClass, const QString& title, int pid);

  private:
    void askOwner();
    void ownerChanged(const QString& owner);
    void askCurrent();
    void enableExtension();
    void take(const QString& appId, const QString& wmClass, const QString& title, int pid);

    QDBusConnection bus_;
    AppResolver& resolver_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QString owner_;
    quint64 ownerGen_ = 0;
    bool answered_ = false;
    std::chrono::steady_clock::time_point lastAsk_{};
    std::chrono::steady_clock::time_point lastEnable_{};
    bool enableAsked_ = false;
    std::chrono::steady_clock::time_point ownerSince_{};
    std::optional<AppHints> hints_;
    QString title_;
};

}  // namespace corva
