// Every text of the settings interface has its Portuguese in the compiled translation, so a
// text added without one fails here rather than showing up in English to a Portuguese user.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>

namespace {

struct Text {
    QString context;
    QString source;
    QString where;
};

// qsTr("...") in the views (context: the file's base name) and tr("...") in the controllers
// (context: the class with its namespace).
QList<Text> collect() {
    QList<Text> out;
    const QRegularExpression qsTr(QStringLiteral(R"re(qsTr\("((?:[^"\\]|\\.)*)"\))re"));
    const QDir qml(QStringLiteral(CORVA_SOURCE_DIR "/CorvaAgent/settings/qml"));
    for (const QString& name : qml.entryList({QStringLiteral("*.qml")}, QDir::Files)) {
        QFile f(qml.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString body = QString::fromUtf8(f.readAll());
        for (auto it = qsTr.globalMatch(body); it.hasNext();) {
            out.append({QFileInfo(name).baseName(), it.next().captured(1), name});
        }
    }
    const QRegularExpression tr(QStringLiteral(R"re(\btr\("((?:[^"\\]|\\.)*)"\))re"));
    const QList<std::pair<const char*, const char*>> sources{
        {"CorvaAgent/settings/SettingsPopoverController.cpp", "corva::SettingsPopoverController"},
        {"CorvaAgent/shell/PermissionWindowController.cpp", "corva::PermissionWindowController"}};
    for (const auto& [path, context] : sources) {
        QFile f(QStringLiteral(CORVA_SOURCE_DIR "/") + QLatin1String(path));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString body = QString::fromUtf8(f.readAll());
        for (auto it = tr.globalMatch(body); it.hasNext();) {
            out.append({QString::fromLatin1(context), it.next().captured(1), QLatin1String(path)});
        }
    }
    return out;
}

}  // namespace

class TestSettingsTexts : public QObject {
    Q_OBJECT

  private slots:
    void everyTextHasItsPortuguese() {
        QTranslator pt;
        QVERIFY(pt.load(QStringLiteral(":/i18n/settings.qm")));
        const QList<Text> texts = collect();
        QVERIFY2(texts.size() > 40, qPrintable(QString::number(texts.size())));
        QStringList missing;
        for (const Text& t : texts) {
            const QString translated =
                pt.translate(t.context.toUtf8().constData(), t.source.toUtf8().constData());
            if (translated.isEmpty() || translated == t.source)
                missing << t.where + QStringLiteral(": ") + t.source;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestSettingsTexts)
#include "tst_settings_texts.moc"
