// The compiled Portuguese texts of the shell, and the swapping of translators with the model.
#include <QCoreApplication>
#include <QDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "TempHome.h"
#include "i18n/Translations.h"
#include "model/AppModel.h"

using corva::AppModel;
using corva::Translations;

class TestTranslations : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        qputenv("LANGUAGE", "en");
    }

    void portuguese_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("pt");
        const char* d = "corva::AppDelegate";
        const char* i = "corva::CorvaIcon";
        const char* g = "corva::AuthorizationGate";
        struct Row {
            const char* ctx;
            const char* en;
            const char* pt;
        } rows[] = {
            {d, "Quitting Corvane requires authorization.", "Fechar o Corvane exige autorização."},
            {d, "Pausing Corvane tracking requires authorization.",
             "Pausar a coleta do Corvane exige autorização."},
            {g, "Corvane password", "Senha do Corvane"},
            {g, "Wrong password. Try again.", "Senha incorreta. Tente de novo."},
            {d, "Settings…", "Ajustes…"},
            {d, "Pause tracking", "Pausar coleta"},
            {d, "Resume tracking", "Retomar coleta"},
            {d, "New version %1", "Nova versão %1"},
            {d, "Quit", "Sair"},
            {i, "Corvane - no access to windows", "Corvane - sem acesso às janelas"},
            {i, "Corvane - tracking paused", "Corvane - coleta pausada"},
            {i, "Tracking", "Coletando"},
            {i, "No permission", "Sem permissão"},
            {i, "Paused", "Pausado"},
        };
        for (const Row& r : rows)
            QTest::newRow(r.en) << QString::fromUtf8(r.ctx) << QString::fromUtf8(r.en)
                                << QString::fromUtf8(r.pt);
    }
    void portuguese() {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, pt);
        QTemporaryDir dir;
        AppModel model(dir.path());
        Translations translations(model);
        const QByteArray ctx = context.toUtf8();
        const QByteArray src = source.toUtf8();
        QCOMPARE(QCoreApplication::translate(ctx, src), source);
        model.setLanguage(QStringLiteral("pt"));
        QCOMPARE(QCoreApplication::translate(ctx, src), pt);
        model.setLanguage(QStringLiteral("en"));
        QCOMPARE(QCoreApplication::translate(ctx, src), source);
    }

    // Every .ts file of the project is compiled in and installed, and every message in the
    // shell's file comes out of the compiled program as written there.
    void everyFileAndMessage() {
        QTemporaryDir dir;
        AppModel model(dir.path());
        Translations translations(model);
        model.setLanguage(QStringLiteral("pt"));

        const QDir ts(QStringLiteral(CORVA_SOURCE_DIR "/CorvaAgent/i18n/pt"));
        QStringList expected;
        for (const QString& f : ts.entryList({QStringLiteral("*.ts")}, QDir::Files))
            expected << QFileInfo(f).completeBaseName() + QStringLiteral(".qm");
        QStringList installed = translations.installedFiles();
        installed.sort();
        expected.sort();
        QCOMPARE(installed, expected);

        QFile file(ts.filePath(QStringLiteral("shell.ts")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(file.readAll());
        QString context, source;
        int checked = 0;
        while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
            if (!xml.isStartElement()) continue;
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (xml.name() == QLatin1String("source"))
                source = xml.readElementText();
            else if (xml.name() == QLatin1String("translation")) {
                const QString pt = xml.readElementText();
                QVERIFY(!pt.isEmpty());
                QCOMPARE(QCoreApplication::translate(context.toUtf8(), source.toUtf8()), pt);
                ++checked;
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(checked >= 14);
    }

    void swapsOnlyOnARealChange() {
        QTemporaryDir dir;
        AppModel model(dir.path());
        Translations translations(model);
        QCOMPARE(Translations::instance(), &translations);
        QSignalSpy spy(&translations, &Translations::languageChanged);
        QCOMPARE(translations.current(), QStringLiteral("en"));

        model.setPending(3);  // unrelated change
        QCOMPARE(spy.count(), 0);
        model.setLanguage(QStringLiteral("pt"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(translations.current(), QStringLiteral("pt"));
        model.setLanguage(QStringLiteral("pt"));
        model.setPending(4);
        QCOMPARE(spy.count(), 1);
        model.setLanguage(QStringLiteral("system"));  // LANGUAGE=en
        QCOMPARE(spy.count(), 2);
        QVERIFY(translations.installedFiles().isEmpty());
    }

    void startsInTheLoadedLanguage() {
        QTemporaryDir dir;
        {
            AppModel m(dir.path());
            m.setLanguage(QStringLiteral("pt"));
        }
        AppModel model(dir.path());
        model.load();
        Translations translations(model);
        QCOMPARE(translations.current(), QStringLiteral("pt"));
        QCOMPARE(QCoreApplication::translate("corva::AppDelegate", "Quit"), QStringLiteral("Sair"));
    }

  private:
    corva::test::TempHome home_;
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
