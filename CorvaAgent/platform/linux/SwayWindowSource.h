#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "platform/linux/AppResolver.h"
#include "platform/linux/SwayIpcStream.h"
#include "platform/linux/WindowSource.h"

namespace corva {

// The window in front on sway, from its IPC socket ($SWAYSOCK): the whole tree once at
// connect, then the window and workspace events keep the focused container current. The
// socket is non-blocking. Events are read when a reading asks, not as they come: a window that
// retitles itself many times a second would otherwise wake the agent each time, where one read
// per tick costs the same however many came. Only an awaited tree is read as it comes, and
// while no reading asks, what waits is read every kDrainEvery so that little piles up in sway.
// When sway goes away there is no access and nothing in front; the source connects again every
// second until sway answers.
class SwayWindowSource : public QObject, public WindowSource {
    Q_OBJECT
  public:
    // `socketPath` empty: nothing to connect to, never any access.
    SwayWindowSource(QString socketPath, AppResolver& apps, QObject* parent = nullptr);
    ~SwayWindowSource() override;

    std::optional<Info> current() override;
    // Connected, and sway has sent its tree.
    bool isTrusted() override;
    QString backendName() const override { return QStringLiteral("sway"); }

    static constexpr int kRetryMs = 1000;
    static constexpr auto kDrainEvery = std::chrono::seconds(30);
    // Most bytes one drain reads.
    static constexpr qsizetype kDrainBudget = 1 << 20;

    // The focused view of a tree (or an event's container), as far as it tells.
    struct View {
        qint64 id = 0;
        QString appId;       // app_id (Wayland clients)
        QString wmClass;     // window_properties.class (XWayland clients)
        QString wmInstance;  // window_properties.instance
        QString title;       // name
        qint32 pid = 0;
    };
    static std::optional<View> viewOf(const QJsonObject& container);
    static std::optional<View> focusedIn(const QJsonObject& tree, int depth = 0);

  signals:
    // The window in front or its title changed, or access came or went.
    void changed();

  private:
    void connectNow();
    void drop();
    // Reads and handles what waits on the socket.
    void drain();
    // A reading: what waits first, and the idle drain put off.
    void readNow();
    void awaitTree(int delta);
    // The messages of one drain, in order; says changed() once if the window in front or the
    // access differs after them.
    void handleAll(const std::vector<SwayIpcStream::Message>& batch);
    // One message, as it says; `o` is its payload, already read.
    void apply(const SwayIpcStream::Message& m);
    void apply(const SwayIpcStream::Message& m, const QJsonObject& o);
    // The message, read, when it says anew which window is in front: a tree, a focus event.
    static std::optional<QJsonObject> namesTheFront(const SwayIpcStream::Message& m);
    // The window in front after the messages from `first` on, none of which names another.
    void followFront(const std::vector<SwayIpcStream::Message>& batch, std::size_t first);
    bool send(quint32 type, const QByteArray& payload);

    QString path_;
    AppResolver& apps_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<SwayIpcStream> stream_;
    QTimer retry_;
    QTimer idleDrain_;
    std::chrono::steady_clock::time_point lastRead_{};
    int treesAwaited_ = 0;
    bool treeSeen_ = false;
    std::optional<View> focused_;
};

}  // namespace corva
