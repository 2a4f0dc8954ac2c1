// The passcode prompt driven as a person would: typing into the real dialog.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "PasscodeFixture.h"
#include "shell/PasscodePrompt.h"

namespace {

struct Seen {
    QString title;
    QString text;
    bool warning = false;
    QSize fieldSize;
    QStringList buttons;
    QSize size;
    QPoint pos;
    bool fixed = false;
    int textLines = 0;
    int fieldRight = 0, buttonsRight = 0;
};

// Answers each prompt in turn with the next entry ("<cancel>" presses Cancelar, "<close>"
// closes the window) and records what the prompt looked like.
class Answerer : public QObject {
  public:
    explicit Answerer(QStringList entries) : entries_(std::move(entries)) {
        connect(&timer_, &QTimer::timeout, this, &Answerer::poll);
        timer_.start(10);
    }
    QList<Seen> seen;

  private:
    void poll() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == last_ || !dialog->isVisible()) return;
        last_ = dialog;
        QCOMPARE(dialog->objectName(), QStringLiteral("PasscodePrompt"));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("passcodeField"));
        QVERIFY(field);
        Seen s;
        s.title = dialog->windowTitle();
        s.text = dialog->findChild<QLabel*>(QStringLiteral("informativeText"))->text();
        s.warning = dialog->findChild<QLabel*>(QStringLiteral("warningIcon")) != nullptr;
        s.fieldSize = field->size();
        for (auto* b : dialog->findChildren<QPushButton*>()) s.buttons << b->text();
        s.size = dialog->size();
        s.pos = dialog->pos();
        s.fixed = dialog->minimumSize() == dialog->maximumSize();
        auto* info = dialog->findChild<QLabel*>(QStringLiteral("informativeText"));
        s.textLines = info->fontMetrics()
                          .boundingRect(info->contentsRect(), Qt::TextWordWrap, info->text())
                          .height() /
                      info->fontMetrics().lineSpacing();
        s.fieldRight = field->mapTo(dialog, QPoint(field->width(), 0)).x();
        int right = 0;
        for (auto* b : dialog->findChildren<QPushButton*>())
            right = qMax(right, b->mapTo(dialog, QPoint(b->width(), 0)).x());
        s.buttonsRight = right;
        seen << s;
        QVERIFY(field->text().isEmpty());
        const QString entry =
            entries_.isEmpty() ? QStringLiteral("<cancel>") : entries_.takeFirst();
        if (entry == QLatin1String("<close>")) {
            dialog->close();
        } else if (entry == QLatin1String("<cancel>")) {
            QTest::keyClick(field, Qt::Key_Escape);
        } else {
            // Typed key by key where the test keyboard can, inserted otherwise.
            bool ascii = true;
            for (QChar c : entry) ascii = ascii && c.unicode() < 128;
            if (ascii)
                QTest::keyClicks(field, entry);
            else
                field->insert(entry);
            QTest::keyClick(field, Qt::Key_Return);
        }
    }
    QStringList entries_;
    QTimer timer_;
    QPointer<QDialog> last_;
};

}  // namespace

class TestPasscodePrompt : public QObject {
    Q_OBJECT
  private slots:
    void attempts_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<int>("prompts");
        QTest::newRow("right at once") << QStringList{"1234"} << true << 1;
        QTest::newRow("right at the third") << QStringList{"1", "2", "1234"} << true << 3;
        QTest::newRow("three wrong") << QStringList{"1", "2", "3", "1234"} << false << 3;
        QTest::newRow("cancel") << QStringList{"<cancel>", "1234"} << false << 1;
        QTest::newRow("wrong then cancel") << QStringList{"0", "<cancel>"} << false << 2;
        QTest::newRow("window closed") << QStringList{"<close>"} << false << 1;
        QTest::newRow("empty is wrong") << QStringList{"", "", ""} << false << 3;
        QTest::newRow("unicode entries") << QStringList{"çãô€", "ü", "1234 "} << false << 3;
    }
    void attempts() {
        QFETCH(QStringList, entries);
        QFETCH(bool, granted);
        QFETCH(int, prompts);
        const corva::Passcode verifier = corva::test::verifierFor(QStringLiteral("1234"));
        Answerer answer(entries);
        const bool result = corva::PasscodePrompt::pede(
            QStringLiteral("Pausing requires authorization."), verifier,
            QStringLiteral("Corvane password"), QStringLiteral("Wrong password. Try again."));
        QCOMPARE(result, granted);
        QCOMPARE(answer.seen.size(), prompts);
        for (int i = 0; i < answer.seen.size(); ++i) {
            const Seen& s = answer.seen.at(i);
            QCOMPARE(s.title, QStringLiteral("Corvane password"));
            QCOMPARE(s.text, i == 0 ? QStringLiteral("Pausing requires authorization.")
                                    : QStringLiteral("Wrong password. Try again."));
            QCOMPARE(s.warning, i > 0);
            QCOMPARE(s.fieldSize, QSize(240, 24));
            QCOMPARE(s.buttons, (QStringList{"OK", "Cancelar"}));
        }
    }

    // The prompt as a person sees it, in both languages: a fixed size, the same size and place
    // at every attempt, a short sentence on one line, the buttons ending with the field.
    void layout_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("error");
        QTest::newRow("pt") << QStringLiteral("Pausar a coleta do Corvane exige autorização.")
                            << QStringLiteral("Senha incorreta. Tente de novo.");
        QTest::newRow("en") << QStringLiteral("Pausing Corvane tracking requires authorization.")
                            << QStringLiteral("Wrong password. Try again.");
    }
    void layout() {
        QFETCH(QString, message);
        QFETCH(QString, error);
        Answerer answer({"1", "2", "3"});
        corva::PasscodePrompt::pede(message, corva::test::verifierFor(QStringLiteral("1234")),
                                    QStringLiteral("Senha do Corvane"), error);
        QCOMPARE(answer.seen.size(), 3);
        const Seen& first = answer.seen.first();
        QVERIFY(first.fixed);
        for (const Seen& s : answer.seen) {
            QCOMPARE(s.size, first.size);
            QCOMPARE(s.pos, first.pos);
            QVERIFY2(qAbs(s.fieldRight - s.buttonsRight) <= 1,
                     qPrintable(QStringLiteral("%1 %2").arg(s.fieldRight).arg(s.buttonsRight)));
        }
        QCOMPARE(answer.seen.at(1).textLines, 1);
    }

    void malformedVerifierNeverOpens() {
        corva::Passcode broken{QStringLiteral("!!"), QStringLiteral("??"), 0};
        Answerer answer({"", "x", "1234"});
        QVERIFY(!corva::PasscodePrompt::pede("m", broken, "t", "e"));
        QCOMPARE(answer.seen.size(), 3);
    }
};

QTEST_MAIN(TestPasscodePrompt)
#include "tst_passcodeprompt.moc"
