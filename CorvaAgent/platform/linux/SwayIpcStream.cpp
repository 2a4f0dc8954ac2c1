#include "platform/linux/SwayIpcStream.h"

#include <cstring>

namespace corva {

namespace {
constexpr char kMagic[] = "i3-ipc";
constexpr int kMagicSize = 6;
}  // namespace

QByteArray SwayIpcStream::frame(quint32 type, const QByteArray& payload) {
    QByteArray out(kMagic, kMagicSize);
    const quint32 len = quint32(payload.size());
    out.append(reinterpret_cast<const char*>(&len), 4);
    out.append(reinterpret_cast<const char*>(&type), 4);
    out.append(payload);
    return out;
}

void SwayIpcStream::feed(const char* data, qsizetype size) {
    if (broken_ || size <= 0) return;
    if (skip_ > 0) {
        const qsizetype n = qsizetype(qMin<quint64>(skip_, quint64(size)));
        skip_ -= quint64(n);
        data += n;
        size -= n;
    }
    buf_.append(data, size);
}

std::optional<SwayIpcStream::Message> SwayIpcStream::next() {
    while (!broken_ && skip_ == 0 && buf_.size() >= kHeaderSize) {
        if (std::memcmp(buf_.constData(), kMagic, kMagicSize) != 0) {
            broken_ = true;
            buf_.clear();
            return std::nullopt;
        }
        quint32 len = 0, type = 0;
        std::memcpy(&len, buf_.constData() + kMagicSize, 4);
        std::memcpy(&type, buf_.constData() + kMagicSize + 4, 4);
        if (len > max_) {
            ++dropped_;
            const quint64 have = quint64(buf_.size() - kHeaderSize);
            if (have >= len) {
                buf_.remove(0, kHeaderSize + qsizetype(len));
            } else {
                skip_ = len - have;
                buf_.clear();
            }
            continue;
        }
        if (quint64(buf_.size()) < quint64(kHeaderSize) + len) return std::nullopt;
        Message m;
        m.type = type;
        m.payload = buf_.mid(kHeaderSize, qsizetype(len));
        buf_.remove(0, kHeaderSize + qsizetype(len));
        return m;
    }
    return std::nullopt;
}

}  // namespace corva
