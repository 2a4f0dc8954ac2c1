#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace corva {

// Category of the frontmost application. The text forms are what the database stores and
// what the server receives; they never change.
enum class AppCategory { work, communication, browser, other };

QString toText(AppCategory category);
// Exact, case-sensitive reverse of toText; no value for any other text.
std::optional<AppCategory> appCategoryFromText(QStringView text);

}  // namespace corva
