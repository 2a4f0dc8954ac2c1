#pragma once

#include <QByteArrayView>
#include <QString>

namespace corva::xtext {

// Text properties of X windows come in one of three encodings, named by the property's type.
enum class Encoding {
    Latin1,        // STRING
    Utf8,          // UTF8_STRING
    CompoundText,  // COMPOUND_TEXT (ISO 2022: Latin-1 by default, UTF-8 segments, ...)
};

// Decodes a text property. Never fails: bytes it cannot map become U+FFFD; NUL bytes (the
// separators of a text list) are dropped, everything else is kept as it stands.
QString decode(QByteArrayView bytes, Encoding encoding);

}  // namespace corva::xtext
