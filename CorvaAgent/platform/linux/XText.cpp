#include "platform/linux/XText.h"

#include <QStringDecoder>

namespace corva::xtext {

namespace {

// NUL separates the items of a text list; a title is one item, so the separators go.
bool keep(char32_t c) {
    return c != 0;
}

QString latin1(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const char32_t c = static_cast<unsigned char>(b);
        if (keep(c)) out += QChar(c);
    }
    return out;
}

QString utf8(QByteArrayView bytes) {
    QStringDecoder dec(QStringDecoder::Utf8);
    QString s = dec.decode(bytes);
    s.removeIf([](QChar c) { return !keep(c.unicode()); });
    return s;
}

// The subset of compound text that X clients actually write: GL is ASCII (or a 94-character
// set we read as ASCII), GR is Latin-1's right half or another 96-character set (not mapped),
// "ESC % G ... ESC % @" carries UTF-8, and extended segments "ESC % / n M L name STX data"
// carry a named encoding, of which we read UTF-8 and ISO 8859-1.
QString compound(QByteArrayView b) {
    QString out;
    bool grLatin1 = true;
    qsizetype i = 0;
    const qsizetype n = b.size();
    auto byte = [&](qsizetype k) { return static_cast<unsigned char>(b[k]); };
    while (i < n) {
        const unsigned char c = byte(i);
        if (c != 0x1b) {
            if (c >= 0xa0)
                out += grLatin1 ? QChar(c) : QChar(QChar::ReplacementCharacter);
            else if (keep(c))
                out += QChar(c);
            ++i;
            continue;
        }
        // Escape sequence: ESC, intermediates 0x20-0x2f, final 0x30-0x7e.
        qsizetype j = i + 1;
        while (j < n && byte(j) >= 0x20 && byte(j) <= 0x2f) ++j;
        if (j >= n) break;
        const QByteArrayView inter = b.sliced(i + 1, j - i - 1);
        const char fin = b[j];
        i = j + 1;
        if (inter == "%" && fin == 'G') {
            // UTF-8 up to ESC % @ (or the end).
            qsizetype end = i;
            while (end < n &&
                   !(byte(end) == 0x1b && end + 2 < n && b[end + 1] == '%' && b[end + 2] == '@'))
                ++end;
            out += utf8(b.sliced(i, end - i));
            i = end < n ? end + 3 : n;
        } else if (inter == "%/" && fin >= '0' && fin <= '4') {
            // Extended segment: two length bytes (M, L), then "name\x02", then data.
            if (i + 2 > n) break;
            const qsizetype len = (byte(i) - 128) * 128 + (byte(i + 1) - 128);
            i += 2;
            if (len < 0 || i + len > n) break;
            const QByteArrayView seg = b.sliced(i, len);
            i += len;
            const qsizetype stx = seg.indexOf('\x02');
            if (stx < 0) continue;
            const QByteArray name = seg.first(stx).toByteArray().toLower();
            const QByteArrayView data = seg.sliced(stx + 1);
            if (name == "utf-8")
                out += utf8(data);
            else if (name == "iso8859-1")
                out += latin1(data);
            else
                out += QChar(QChar::ReplacementCharacter);
        } else if (inter == "-") {
            grLatin1 = fin == 'A';  // 96-character set into GR; 'A' is Latin-1
        }
        // Other designations (94-character sets into GL, direction markers) are read as ASCII.
    }
    return out;
}

}  // namespace

QString decode(QByteArrayView bytes, Encoding encoding) {
    switch (encoding) {
        case Encoding::Latin1:
            return latin1(bytes);
        case Encoding::Utf8:
            return utf8(bytes);
        case Encoding::CompoundText:
            return compound(bytes);
    }
    return {};
}

}  // namespace corva::xtext
