#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include "capture/TitleNormalizer.h"

using namespace corva;

namespace {

// The cleaning as the two patterns it was first written with do it (Unicode \s and \d); the
// cleaner reads the text by hand and must agree with them on every valid title.
QString cleanByPatterns(const QString& raw) {
    static const QRegularExpression size(
        QStringLiteral(u"\\s*[—–\\-|]\\s*\\d+\\s*[×xX]\\s*\\d+\\s*$"),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression white(QStringLiteral(u"\\s{2,}"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    static const QString glyphs = QStringLiteral(u"◐◑◒◓◴◵◶◷◜◝◞◟▉▊▋▌▍▎▏▁▂▃▄▅▆▇█◂◃▸▹●○◆◇⠿");
    QString text;
    for (QChar c : raw) {
        if ((c.unicode() < 0x2800 || c.unicode() > 0x28FF) && !glyphs.contains(c)) text.append(c);
    }
    text.replace(size, QString());
    text.replace(white, QStringLiteral(" "));
    auto trimmed = [](QChar c) {
        return c == u'\t' || c.category() == QChar::Separator_Space || c == u'—' || c == u'–' ||
               c == u'-' || c == u'|' || c == u'·';
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trimmed(text.at(begin))) ++begin;
    while (end > begin && trimmed(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

}  // namespace

class TestTitleNormalizer : public QObject {
    Q_OBJECT
  private slots:
    void clean_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("braille spinner") << u"⠋ npm run build"_qs << u"npm run build"_qs;
        QTest::newRow("image size")
            << u"photo.psd (RGB/8) — 6000 × 4000"_qs << u"photo.psd (RGB/8)"_qs;
        QTest::newRow("progress blocks") << u"Export ▉▉▉▍   45%"_qs << u"Export 45%"_qs;
        QTest::newRow("hyphen size") << u"Title - 800x600"_qs << u"Title"_qs;
        QTest::newRow("bar size, trailing space") << u"Title | 800 X 600 "_qs << u"Title"_qs;
        QTest::newRow("hyphen inside a size") << u"Scan 3-4x5"_qs << u"Scan 3"_qs;
        QTest::newRow("year range") << u"Album 2023-2024"_qs << u"Album 2023-2024"_qs;
        QTest::newRow("dangling dash") << u"Inbox — "_qs << u"Inbox"_qs;
        QTest::newRow("middle dots") << u"· Report ·"_qs << u"Report"_qs;
        QTest::newRow("only a glyph") << u"◐"_qs << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("separator inside") << u"Report — Final"_qs << u"Report — Final"_qs;
        QTest::newRow("single tab kept") << u"two\twords"_qs << u"two\twords"_qs;
        QTest::newRow("single line break kept") << u"two\nwords"_qs << u"two\nwords"_qs;
        QTest::newRow("mixed run collapses") << u"a \t\n b"_qs << u"a b"_qs;
        QTest::newRow("spinner after size") << u"shot.png — 800 × 600 ◐"_qs << u"shot.png"_qs;
        QTest::newRow("all braille") << u"⠀⣿⠿ build"_qs << u"build"_qs;
        QTest::newRow("every listed glyph")
            << u"◐◑◒◓◴◵◶◷◜◝◞◟▉▊▋▌▍▎▏▁▂▃▄▅▆▇█◂◃▸▹●○◆◇⠿x"_qs << u"x"_qs;
        QTest::newRow("neighbours of the glyphs stay") << u"■□▀◀"_qs << u"■□▀◀"_qs;
        QTest::newRow("unicode digits and spaces")
            << u"Foto\u3000—\u00A0٦٠٠٠×٤٠٠٠"_qs << u"Foto"_qs;
        QTest::newRow("size needs a separator") << u"Photo 800x600"_qs << u"Photo 800x600"_qs;
        QTest::newRow("no-break space trimmed") << u"\u00A0Doc\u2003"_qs << u"Doc"_qs;
        QTest::newRow("emoji kept") << u"📸 Shoot ◐"_qs << u"📸 Shoot"_qs;
        QTest::newRow("combining mark kept") << u"Cafe\u0301"_qs << u"Cafe\u0301"_qs;
        QTest::newRow("line break not trimmed") << u"\nDoc\n"_qs << u"\nDoc\n"_qs;
        // A regex engine refuses such a text; the other rules still apply.
        QTest::newRow("lone surrogate, size and white run")
            << QString(QChar(0xDC00)) + u"a   b - 800x600"_qs << QString(QChar(0xDC00)) + u"a b"_qs;
    }
    void clean() {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        QCOMPARE(TitleNormalizer::clean(raw), expected);
    }

    // Random titles over the characters the rules look at (every kind of white space and
    // digit, non-BMP digits included, the separators and the three "times" signs), beside
    // letters and glyphs: the hand-read cleaner and the patterns give the same text.
    void sameAsThePatterns() {
        const QList<char32_t> alphabet = {
            U'a',   U'Z',   U'0',   U'7',   U'٦',   U'٤',   U'𝟎',   U'𝟗', U'𐒠',
            U' ',   U'\t',  U'\n',  U'\r',  U'\v',  U'\f',  0x85,   0xA0, 0x1680,
            0x180E, 0x2003, 0x2028, 0x2029, 0x202F, 0x3000, 0x200B, U'—', U'–',
            U'-',   U'|',   U'·',   U'×',   U'x',   U'X',   U'◐',   U'⠋', U'📸'};
        QRandomGenerator random(20270102);
        for (int n = 0; n < 50000; ++n) {
            QString raw;
            const int length = int(random.bounded(18));
            for (int i = 0; i < length; ++i) {
                const char32_t c = alphabet[random.bounded(int(alphabet.size()))];
                raw.append(QString::fromUcs4(&c, 1));
            }
            QCOMPARE(TitleNormalizer::clean(raw), cleanByPatterns(raw));
        }
    }

    void decorationDoesNotChangeTheTitle_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("spinner frames") << u"⠋ make"_qs << u"⠙ make"_qs;
        QTest::newRow("progress") << u"Export ▉"_qs << u"Export ▉▉▉▉"_qs;
        QTest::newRow("sizes") << u"a.tif — 100 × 200"_qs << u"a.tif - 6000x4000"_qs;
    }
    void decorationDoesNotChangeTheTitle() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QCOMPARE(TitleNormalizer::clean(a), TitleNormalizer::clean(b));
    }

    void hostileInputIsHandled() {
        QString lone;
        lone.append(QChar(0xD800));
        lone.append(u"x ⠋"_qs);
        lone.append(QChar(0xDFFF));
        QCOMPARE(TitleNormalizer::clean(lone), QString(QChar(0xD800)) + u"x "_qs + QChar(0xDFFF));
        // A long title of digits and separators must not make the size pattern crawl or fail.
        const QString longTitle = QString(u"1-"_qs).repeated(20000) + u"x"_qs;
        QCOMPARE(TitleNormalizer::clean(longTitle).size(), longTitle.size());
    }
};

QTEST_GUILESS_MAIN(TestTitleNormalizer)
#include "tst_titlenormalizer.moc"
