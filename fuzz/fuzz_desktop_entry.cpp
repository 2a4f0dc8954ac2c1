// Hostile desktop entries: any file under an applications folder (a user can drop one into
// ~/.local/share/applications) must parse to an entry or to nothing, never crash the probes.
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "platform/linux/DesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto entry = corva::DesktopEntry::parse(text, QStringLiteral("fuzz.entry"));
    if (!entry) return 0;
    if (entry->name.isEmpty()) std::abort();  // an entry without a Name is no entry
    for (const char* locale : {"pt_BR", "pt_BR.UTF-8@euro", "pt", "en_US", "C", "", "@", "_"}) {
        (void)entry->localizedName(QString::fromLatin1(locale));
    }
    return 0;
}
