#include "capture/AppCategory.h"

namespace corva {

QString toText(AppCategory category) {
    switch (category) {
        case AppCategory::work:
            return QStringLiteral("work");
        case AppCategory::communication:
            return QStringLiteral("communication");
        case AppCategory::browser:
            return QStringLiteral("browser");
        case AppCategory::other:
            return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

std::optional<AppCategory> appCategoryFromText(QStringView text) {
    for (AppCategory c : {AppCategory::work, AppCategory::communication, AppCategory::browser,
                          AppCategory::other}) {
        if (text == toText(c)) return c;
    }
    return std::nullopt;
}

}  // namespace corva
