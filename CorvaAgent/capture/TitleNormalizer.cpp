#include "capture/TitleNormalizer.h"

#include <QRegularExpression>
#include <QSet>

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

QRegularExpression compiled(const QString& pattern) {
    QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption);
    if (!re.isValid()) qFatal("TitleNormalizer: bad pattern");
    return re;
}

const QRegularExpression& trailingSize() {
    static const QRegularExpression re =
        compiled(QStringLiteral(u"\\s*[—–\\-|]\\s*\\d+\\s*[×xX]\\s*\\d+\\s*$"));
    return re;
}

const QRegularExpression& whiteRun() {
    static const QRegularExpression re = compiled(QStringLiteral(u"\\s{2,}"));
    return re;
}

bool isDropped(char16_t unit) {
    return (unit >= 0x2800 && unit <= 0x28FF) || spinnerGlyphs().contains(unit);
}

bool isTrimmed(QChar c) {
    if (c == u'\t' || c.category() == QChar::Separator_Space) return true;
    return c == u'—' || c == u'–' || c == u'-' || c == u'|' || c == u'·';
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
    text.replace(trailingSize(), QString());
    text.replace(whiteRun(), QStringLiteral(" "));

    // 4. Separators and horizontal space at both ends.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin))) ++begin;
    while (end > begin && isTrimmed(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

}  // namespace corva::TitleNormalizer
