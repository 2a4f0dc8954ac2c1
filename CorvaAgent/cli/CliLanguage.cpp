#include "cli/CliLanguage.h"

#include <QCoreApplication>
#include <QTranslator>

#include "model/AppModel.h"

namespace corva::CliLanguage {

void apply(const AppModel& model) {
    if (model.lang() != QLatin1String("pt")) return;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral(":/i18n/cli.qm")) || !QCoreApplication::installTranslator(t))
        delete t;
}

}  // namespace corva::CliLanguage
