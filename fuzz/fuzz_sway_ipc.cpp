// Hostile bytes on sway's IPC socket: a peer that owns SWAYSOCK may send anything, split
// anywhere. The framing must stay bounded and the tree walk must cope with any JSON.
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdlib>

#include "platform/linux/SwayIpcStream.h"
#include "platform/linux/SwayWindowSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks where the bytes are cut into reads, and a small cap so that
    // dropping is reached too.
    const size_t step = 1 + data[0] % 64;
    corva::SwayIpcStream stream(data[0] & 0x80 ? 256 : corva::SwayIpcStream::kMaxPayload);
    for (size_t at = 1; at < size; at += step) {
        const size_t n = at + step <= size ? step : size - at;
        stream.feed(reinterpret_cast<const char*>(data + at), qsizetype(n));
        while (auto m = stream.next()) {
            const QJsonObject o = QJsonDocument::fromJson(m->payload).object();
            (void)corva::SwayWindowSource::focusedIn(o);
            (void)corva::SwayWindowSource::viewOf(o.value(QLatin1String("container")).toObject());
        }
        if (stream.broken()) break;
    }
    return 0;
}
