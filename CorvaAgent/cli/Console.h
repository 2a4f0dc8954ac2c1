#pragma once

#include <QString>

namespace corva::Console {

// UTF-8 on standard output and standard error, whatever the locale: titles may hold any text.
void out(const QString& text);
void err(const QString& text);

}  // namespace corva::Console
