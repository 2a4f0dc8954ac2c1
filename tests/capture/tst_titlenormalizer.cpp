#include <QTest>

#include "capture/TitleNormalizer.h"

using namespace corva;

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
    }
    void clean() {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        QCOMPARE(TitleNormalizer::clean(raw), expected);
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
