#include "account/AccountMessages.h"

#include <QtGlobal>

namespace corva::AccountMessages {

QString text(Kind kind, const QString& lang) {
    struct Pair {
        const char* english;
        const char* portuguese;
    };
    static const Pair pairs[] = {
        {QT_TRANSLATE_NOOP("AppModel", "Invalid address."), "Endereço inválido."},
        {QT_TRANSLATE_NOOP("AppModel", "Incorrect e-mail or password."),
         "E-mail ou senha incorretos."},
        {QT_TRANSLATE_NOOP("AppModel", "Failed to enroll this computer."),
         "Falha ao cadastrar este computador."},
    };
    const Pair& pair = pairs[static_cast<int>(kind)];
    return QString::fromUtf8(lang == QLatin1String("pt") ? pair.portuguese : pair.english);
}

}  // namespace corva::AccountMessages
