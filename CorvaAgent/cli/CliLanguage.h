#pragma once

class QTranslator;

namespace corva {

class AppModel;

// The command-line texts follow the agent's language rule (AppModel::lang): the Portuguese
// translator is installed exactly when it gives "pt".
namespace CliLanguage {

// Needs the QCoreApplication; the translator is owned by it.
void apply(const AppModel& model);

}  // namespace CliLanguage

}  // namespace corva
