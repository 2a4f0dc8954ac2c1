#include "cli/Console.h"

#include <cstdio>

namespace corva::Console {

namespace {
void put(std::FILE* f, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), f);
    std::fflush(f);
}
}  // namespace

void out(const QString& text) {
    put(stdout, text);
}

void err(const QString& text) {
    put(stderr, text);
}

}  // namespace corva::Console
