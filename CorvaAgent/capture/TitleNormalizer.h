#pragma once

#include <QString>

namespace corva::TitleNormalizer {

// Removes spinner glyphs, progress blocks and a trailing image size, collapses white space and
// trims separators, so that decoration that changes every second does not split a session.
QString clean(const QString& raw);

}  // namespace corva::TitleNormalizer
