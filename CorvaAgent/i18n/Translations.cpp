#include "i18n/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTranslator>

#include "model/AppModel.h"

namespace corva {

namespace {
QPointer<Translations> gInstance;
}

Translations::Translations(AppModel& model, QObject* parent, const QString& directory)
    : QObject(parent), model_(model), directory_(directory) {
    if (!gInstance) gInstance = this;
    connect(&model_, &AppModel::changed, this, &Translations::onModelChanged);
    apply();
}

Translations::~Translations() {
    remove();
}

Translations* Translations::instance() {
    return gInstance.data();
}

QStringList Translations::installedFiles() const {
    QStringList names;
    for (const QTranslator* t : translators_) names << QFileInfo(t->filePath()).fileName();
    return names;
}

void Translations::onModelChanged() {
    // lang() follows only the language setting (and the system's languages, fixed for the
    // process); most changes are to other properties and need no look at the locale.
    if (model_.language() == appliedSetting_) return;
    apply();
}

void Translations::apply() {
    appliedSetting_ = model_.language();
    const QString wanted =
        model_.lang() == QLatin1String("pt") ? QStringLiteral("pt") : QStringLiteral("en");
    if (wanted == current_) return;
    remove();
    if (wanted == QLatin1String("pt")) install();
    current_ = wanted;
    emit languageChanged();
}

void Translations::install() {
    const QDir dir(directory_);
    // Suffix by hand: a name filter would bring in the regex engine for the whole run.
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& file : files) {
        if (!file.endsWith(QLatin1String(".qm"), Qt::CaseInsensitive)) continue;
        auto* t = new QTranslator(this);
        if (t->load(dir.filePath(file)) && QCoreApplication::installTranslator(t)) {
            translators_ << t;
        } else {
            qWarning().noquote() << "CorvaAgent: tradução ilegível:" << file;
            delete t;
        }
    }
}

void Translations::remove() {
    for (QTranslator* t : std::as_const(translators_)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    translators_.clear();
}

}  // namespace corva
