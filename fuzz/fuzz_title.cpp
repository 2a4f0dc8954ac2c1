// Hostile window titles: whatever a program puts in its title, the cleaner must return without
// crashing, and what it returns must be free of the decoration it promises to strip.
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "capture/TitleNormalizer.h"

namespace {

bool isDecoration(char32_t c) {
    if (c >= 0x2800 && c <= 0x28FF) return true;
    static const QString glyphs = QStringLiteral(
        "\u25D0\u25D1\u25D2\u25D3\u25F4\u25F5\u25F6\u25F7\u25DC\u25DD\u25DE\u25DF"
        "\u2589\u258A\u258B\u258C\u258D\u258E\u258F\u2581\u2582\u2583\u2584\u2585\u2586\u2587"
        "\u2588\u25C2\u25C3\u25B8\u25B9\u25CF\u25CB\u25C6\u25C7");
    return c < 0x10000 && glyphs.contains(QChar(char16_t(c)));
}

bool isEdge(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space || c == u'\u2014' ||
           c == u'\u2013' || c == u'-' || c == u'|' || c == u'\u00B7';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString raw = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString clean = corva::TitleNormalizer::clean(raw);
    for (char32_t c : clean.toUcs4()) {
        if (isDecoration(c)) std::abort();
    }
    if (!clean.isEmpty() && (isEdge(clean.front()) || isEdge(clean.back()))) std::abort();
    return 0;
}
