#include "capture/TitleNormalizer.h"

#include <QSet>
#include <utility>

namespace corva::TitleNormalizer {

namespace {

const QSet<char16_t>& spinnerGlyphs() {
    // All of them lie in the Basic Multilingual Plane, so one UTF-16 unit each.
    static const QSet<char16_t> glyphs = [] {
        QSet<char16_t> s;
        for (QChar c : QStringLiteral(u"◐◑◒◓◴◵◶◷◜◝◞◟▉▊▋▌▍▎▏▁▂▃▄▅▆▇█◂◃▸▹●○◆◇⠿"))
            s.insert(c.unicode());
        return s;
    }();
    return glyphs;
}

bool isDropped(char16_t unit) {
    return (unit >= 0x2800 && unit <= 0x28FF) || spinnerGlyphs().contains(unit);
}

// What stands between a title and its image size, and is trimmed at its ends.
bool isSeparator(QChar c) {
    return c == u'—' || c == u'–' || c == u'-' || c == u'|';
}

bool isTrimmed(QChar c) {
    if (c == u'\t' || c.category() == QChar::Separator_Space) return true;
    return isSeparator(c) || c == u'·';
}

// White space in the wide sense: the Unicode separators, tab to carriage return, NEL and
// U+180E.
bool isWhite(char16_t unit) {
    return QChar::isSpace(unit) || unit == 0x180E;
}

// The code point that ends just before `end`, and how many UTF-16 units it takes.
std::pair<char32_t, qsizetype> codePointBefore(const QString& text, qsizetype end) {
    const char16_t low = text.at(end - 1).unicode();
    if (QChar::isLowSurrogate(low) && end >= 2) {
        const char16_t high = text.at(end - 2).unicode();
        if (QChar::isHighSurrogate(high)) return {QChar::surrogateToUcs4(high, low), 2};
    }
    return {low, 1};
}

qsizetype skipWhiteBack(const QString& text, qsizetype end) {
    while (end > 0 && isWhite(text.at(end - 1).unicode())) --end;
    return end;
}

// Decimal digits of any script, one or more; -1 when there is none.
qsizetype skipDigitsBack(const QString& text, qsizetype end) {
    qsizetype i = end;
    while (i > 0) {
        const auto [cp, width] = codePointBefore(text, i);
        if (QChar::category(cp) != QChar::Number_DecimalDigit) break;
        i -= width;
    }
    return i < end ? i : -1;
}

// Where a trailing image size ("— 6000 × 4000", "- 800x600 ") starts, white space before its
// separator included; -1 when the text does not end in one. Read from the end: the parts are
// told apart by disjoint sets of characters, so there is one way to read them and no
// backtracking, however long the title.
qsizetype trailingSizeStart(const QString& text) {
    qsizetype i = skipDigitsBack(text, skipWhiteBack(text, text.size()));
    if (i < 0) return -1;
    i = skipWhiteBack(text, i);
    if (i == 0) return -1;
    const QChar times = text.at(i - 1);
    if (times != u'×' && times != u'x' && times != u'X') return -1;
    i = skipDigitsBack(text, skipWhiteBack(text, i - 1));
    if (i < 0) return -1;
    i = skipWhiteBack(text, i);
    if (i == 0) return -1;
    if (!isSeparator(text.at(i - 1))) return -1;
    return skipWhiteBack(text, i - 1);
}

// Every run of two or more white-space characters becomes one space; a single one stays.
QString collapseWhiteRuns(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (!isWhite(text.at(i).unicode())) {
            out.append(text.at(i++));
            continue;
        }
        qsizetype run = i + 1;
        while (run < text.size() && isWhite(text.at(run).unicode())) ++run;
        out.append(run - i >= 2 ? QChar(u' ') : text.at(i));
        i = run;
    }
    return out;
}

}  // namespace

QString clean(const QString& raw) {
    // 1. Glyphs, judged one scalar at a time: a surrogate pair is one scalar outside the
    // dropped ranges and is kept whole; a lone surrogate is kept as it came.
    QString text;
    text.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c.isHighSurrogate() && i + 1 < raw.size() && raw.at(i + 1).isLowSurrogate()) {
            text.append(c);
            text.append(raw.at(++i));
            continue;
        }
        if (!isDropped(c.unicode())) text.append(c);
    }

    // 2. Trailing image size, 3. runs of white space.
    if (const qsizetype size = trailingSizeStart(text); size >= 0) text.truncate(size);
    text = collapseWhiteRuns(text);

    // 4. Separators and horizontal space at both ends.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin))) ++begin;
    while (end > begin && isTrimmed(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

}  // namespace corva::TitleNormalizer
