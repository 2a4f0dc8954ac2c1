// Hostile /proc text: a process chooses its own command name (field 2 of /proc/PID/stat, up to
// 15 bytes of anything, ")" included) and a sandbox its .flatpak-info; the parsers must cope.
// The first input byte picks the parser.
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "platform/linux/ProcParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArrayView text(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
        case 0:
            (void)corva::procfs::cpuTicksFromStat(text);
            break;
        case 1:
            (void)corva::procfs::flatpakAppId(text);
            break;
        default:
            (void)corva::procfs::snapAppId(text);
            break;
    }
    return 0;
}
