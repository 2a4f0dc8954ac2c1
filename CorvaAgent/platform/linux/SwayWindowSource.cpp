#include "platform/linux/SwayWindowSource.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace corva {

namespace {

// Message types of sway's IPC.
constexpr quint32 kGetTree = 4;
constexpr quint32 kSubscribe = 2;
constexpr quint32 kEventWorkspace = 0x80000000u;
constexpr quint32 kEventWindow = 0x80000003u;
constexpr quint32 kEventShutdown = 0x80000006u;

// A tree deeper than any real layout is not walked further.
constexpr int kMaxDepth = 64;

QString text(const QJsonValue& v) {
    return v.isString() ? v.toString() : QString();
}

}  // namespace

SwayWindowSource::SwayWindowSource(QString socketPath, AppResolver& apps, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)), apps_(apps) {
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &SwayWindowSource::connectNow);
    idleDrain_.setInterval(kDrainEvery);
    connect(&idleDrain_, &QTimer::timeout, this, [this] {
        if (std::chrono::steady_clock::now() - lastRead_ >= kDrainEvery / 2) drain();
    });
    idleDrain_.start();
    connectNow();
}

SwayWindowSource::~SwayWindowSource() {
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

std::optional<SwayWindowSource::View> SwayWindowSource::viewOf(const QJsonObject& c) {
    const QString type = text(c.value(QLatin1String("type")));
    if (type != QLatin1String("con") && type != QLatin1String("floating_con")) return std::nullopt;
    const QJsonObject props = c.value(QLatin1String("window_properties")).toObject();
    View v;
    v.id = c.value(QLatin1String("id")).toInteger();
    v.appId = text(c.value(QLatin1String("app_id")));
    v.wmClass = text(props.value(QLatin1String("class")));
    v.wmInstance = text(props.value(QLatin1String("instance")));
    v.title = text(c.value(QLatin1String("name")));
    const qint64 pid = c.value(QLatin1String("pid")).toInteger();
    v.pid = pid > 0 && pid <= 0x7fffffff ? qint32(pid) : 0;
    // A container that holds other containers (a split) is not a window.
    if (v.appId.isEmpty() && v.wmClass.isEmpty() && v.pid == 0) return std::nullopt;
    return v;
}

std::optional<SwayWindowSource::View> SwayWindowSource::focusedIn(const QJsonObject& node,
                                                                  int depth) {
    if (node.value(QLatin1String("focused")).toBool()) return viewOf(node);
    if (depth >= kMaxDepth) return std::nullopt;
    for (const char* key : {"nodes", "floating_nodes"}) {
        const QJsonArray children = node.value(QLatin1String(key)).toArray();
        for (const QJsonValue child : children)
            if (auto v = focusedIn(child.toObject(), depth + 1)) return v;
    }
    return std::nullopt;
}

void SwayWindowSource::connectNow() {
    if (fd_ >= 0 || path_.isEmpty()) return;
    const QByteArray path = path_.toLocal8Bit();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof addr.sun_path)) return;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        retry_.start();
        return;
    }
    // A local stream socket connects at once or not at all.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        retry_.start();
        return;
    }
    fd_ = fd;
    stream_ = std::make_unique<SwayIpcStream>();
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    notifier_->setEnabled(false);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SwayWindowSource::drain);
    // Subscribe before asking for the tree, so that no change falls between the two.
    if (!send(kSubscribe, QByteArrayLiteral(R"(["window","workspace","shutdown"])")) ||
        !send(kGetTree, {}))
        drop();
    else
        awaitTree(1);
}

void SwayWindowSource::awaitTree(int delta) {
    treesAwaited_ = std::max(0, treesAwaited_ + delta);
    if (notifier_) notifier_->setEnabled(treesAwaited_ > 0);
}

void SwayWindowSource::readNow() {
    lastRead_ = std::chrono::steady_clock::now();
    drain();
}

bool SwayWindowSource::send(quint32 type, const QByteArray& payload) {
    const QByteArray msg = SwayIpcStream::frame(type, payload);
    // Requests are a few bytes on a socket sway reads; one that does not fit at once means a
    // peer that does not read, which is as good as gone.
    const ssize_t n = ::send(fd_, msg.constData(), size_t(msg.size()), MSG_NOSIGNAL);
    return n == msg.size();
}

void SwayWindowSource::drop() {
    const bool had = treeSeen_ || focused_;
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    stream_.reset();
    treesAwaited_ = 0;
    treeSeen_ = false;
    focused_.reset();
    retry_.start();
    if (had) emit changed();
}

void SwayWindowSource::drain() {
    char buf[65536];
    // A peer that never stops sending gets a bounded share each time; the rest waits for the
    // next reading (or, while a tree is awaited, the next pass of the event loop).
    qsizetype budget = kDrainBudget;
    std::vector<SwayIpcStream::Message> batch;
    bool gone = false;
    while (fd_ >= 0 && budget > 0) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n > 0) {
            budget -= n;
            stream_->feed(buf, n);
            while (std::optional<SwayIpcStream::Message> m = stream_->next())
                batch.push_back(std::move(*m));
            if (stream_->broken()) {
                gone = true;
                break;
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        gone = true;  // the end of the stream, or an error: sway went away
        break;
    }
    // What came before the end is still the story up to it.
    if (!batch.empty()) handleAll(batch);
    if (gone && fd_ >= 0) drop();
}

namespace {
// Whether an event's change is `value`, without reading the event whole: the first "change"
// in it is the event's own (a container has no such member, and a quote inside a text is
// escaped). The word is compared as sway writes it; a reply with the word is still read
// whole before it counts.
bool changeIs(const QByteArray& payload, QByteArrayView value) {
    qsizetype at = payload.indexOf("\"change\"");
    if (at < 0) return false;
    at += 8;
    const auto space = [&] {
        while (at < payload.size() && (payload[at] == ' ' || payload[at] == '\n' ||
                                       payload[at] == '\t' || payload[at] == '\r'))
            ++at;
    };
    space();
    if (at >= payload.size() || payload[at] != ':') return false;
    ++at;
    space();
    if (at >= payload.size() || payload[at] != '"') return false;
    const QByteArrayView rest = QByteArrayView(payload).sliced(at + 1);
    return rest.startsWith(value) && rest.size() > value.size() && rest[value.size()] == '"';
}
}  // namespace

std::optional<QJsonObject> SwayWindowSource::namesTheFront(const SwayIpcStream::Message& m) {
    if (m.type != kGetTree && (m.type != kEventWindow || !changeIs(m.payload, "focus")))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(m.payload);
    if (!doc.isObject()) return std::nullopt;
    QJsonObject o = doc.object();
    if (m.type != kGetTree && text(o.value(QLatin1String("change"))) != QLatin1String("focus"))
        return std::nullopt;
    return o;
}

void SwayWindowSource::handleAll(const std::vector<SwayIpcStream::Message>& batch) {
    const std::optional<View> before = focused_;
    const bool trustedBefore = treeSeen_;
    // A title flood of the window in front is many events of which the newest alone counts.
    // So the last message that names the window in front (a tree, a focus event) is found,
    // and what came before it counts only for what it asked or answered; after it, that
    // window stays in front (unless it closes), and only its newest event is read whole.
    std::optional<std::size_t> from;
    std::optional<QJsonObject> front;  // that message, read
    for (std::size_t i = batch.size(); i-- > 0;) {
        if ((front = namesTheFront(batch[i]))) {
            from = i;
            break;
        }
    }
    const bool anyShutdown = std::any_of(batch.begin(), batch.end(),
                                         [](const auto& m) { return m.type == kEventShutdown; });
    if (anyShutdown) {
        // In order, up to sway's goodbye (which drops the connection).
        for (const auto& m : batch) {
            if (fd_ < 0) break;
            apply(m);
        }
    } else {
        for (std::size_t i = 0; i < batch.size() && fd_ >= 0; ++i) {
            const auto& m = batch[i];
            if (m.type == kEventWorkspace) {
                if (changeIs(m.payload, "focus")) apply(m);
            } else if (m.type == kGetTree && from && i < *from) {
                // An answer (rare: at connect, after a change of workspace); what it says of
                // the window in front, a later message says anew.
                apply(m);
            } else if (from && i == *from) {
                apply(m, *front);
            }
        }
        if (fd_ >= 0 && focused_) followFront(batch, from ? *from + 1 : 0);
    }
    const bool same = before.has_value() == focused_.has_value() &&
                      (!before || (before->id == focused_->id && before->title == focused_->title &&
                                   before->appId == focused_->appId));
    if (!same || trustedBefore != treeSeen_) emit changed();
}

void SwayWindowSource::followFront(const std::vector<SwayIpcStream::Message>& batch,
                                   std::size_t first) {
    // Newest first: the window's newest usable view, unless it closed (in order, nothing of it
    // after a close would count either).
    const qint64 front = focused_->id;
    const QByteArray id = QByteArray::number(front);
    std::optional<View> newest;
    for (std::size_t i = batch.size(); i-- > first;) {
        const auto& m = batch[i];
        if (m.type != kEventWindow || !m.payload.contains(id)) continue;
        if (newest && !changeIs(m.payload, "close")) continue;
        const QJsonObject o = QJsonDocument::fromJson(m.payload).object();
        const QJsonObject c = o.value(QLatin1String("container")).toObject();
        if (c.value(QLatin1String("id")).toInteger() != front) continue;
        if (text(o.value(QLatin1String("change"))) == QLatin1String("close")) {
            focused_.reset();
            return;
        }
        if (!newest) newest = viewOf(c);
    }
    if (newest) focused_ = std::move(newest);
}

void SwayWindowSource::apply(const SwayIpcStream::Message& m) {
    const QJsonDocument doc = QJsonDocument::fromJson(m.payload);
    if (doc.isObject()) apply(m, doc.object());
}

void SwayWindowSource::apply(const SwayIpcStream::Message& m, const QJsonObject& o) {
    switch (m.type) {
        case kGetTree:
            awaitTree(-1);
            treeSeen_ = true;
            focused_ = focusedIn(o);
            return;
        case kEventWindow: {
            const QString change = text(o.value(QLatin1String("change")));
            const QJsonObject c = o.value(QLatin1String("container")).toObject();
            const qint64 id = c.value(QLatin1String("id")).toInteger();
            if (change == QLatin1String("focus")) {
                focused_ = viewOf(c);
                return;
            }
            if (focused_ && id == focused_->id) {
                if (change == QLatin1String("close"))
                    focused_.reset();
                else if (auto v = viewOf(c))
                    focused_ = v;
            }
            return;
        }
        case kEventWorkspace:
            // Focus moved to another workspace, perhaps an empty one: ask for the whole tree.
            if (text(o.value(QLatin1String("change"))) != QLatin1String("focus")) return;
            if (!send(kGetTree, {}))
                drop();
            else
                awaitTree(1);
            return;
        case kEventShutdown:
            drop();
            return;
        default:
            return;
    }
}

std::optional<ActiveWindow::Info> SwayWindowSource::current() {
    readNow();
    if (!treeSeen_ || !focused_) return std::nullopt;
    AppHints hints;
    hints.gtkId = focused_->appId;
    hints.wmClass = focused_->wmClass;
    hints.wmInstance = focused_->wmInstance;
    hints.pid = focused_->pid;
    return reportedWindow(apps_, hints, focused_->title);
}

bool SwayWindowSource::isTrusted() {
    readNow();
    return treeSeen_;
}

}  // namespace corva
