#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace corva {

// The framing of sway's IPC (i3-ipc): the magic "i3-ipc", a 32-bit payload length and a 32-bit
// message type in the machine's byte order, then the JSON payload. Bytes go in as they arrive;
// whole messages come out. A message longer than the cap is skipped without being kept, so a
// hostile or runaway peer costs no memory; bytes that are not a frame at all break the stream.
class SwayIpcStream {
  public:
    struct Message {
        quint32 type = 0;
        QByteArray payload;
    };

    static constexpr quint32 kMaxPayload = 4u * 1024 * 1024;
    static constexpr int kHeaderSize = 14;

    explicit SwayIpcStream(quint32 maxPayload = kMaxPayload) : max_(maxPayload) {}

    void feed(const char* data, qsizetype size);
    // The next whole message, or no value until more bytes arrive (or once the stream broke).
    std::optional<Message> next();
    // True once bytes came that are not a frame; the connection must be dropped.
    bool broken() const { return broken_; }
    // Messages skipped because they were over the cap.
    int dropped() const { return dropped_; }

    // One request: header and payload.
    static QByteArray frame(quint32 type, const QByteArray& payload);

  private:
    QByteArray buf_;
    quint32 max_;
    quint64 skip_ = 0;  // bytes still to throw away of a message over the cap
    bool broken_ = false;
    int dropped_ = 0;
};

}  // namespace corva
