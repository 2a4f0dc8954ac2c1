#pragma once

#include <QObject>
#include <QQmlEngine>

#include "settings/Theme.h"

namespace corva {

// Names the palette as the singleton `Theme` of the module "Corva". Theme itself lives with the
// program, which draws the tray icon from it without loading QML; the views get its one
// instance, which C++ keeps.
class ThemeQmlType {
    Q_GADGET
    QML_FOREIGN(corva::Theme)
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
  public:
    static Theme* create(QQmlEngine*, QJSEngine*) {
        Theme* theme = &Theme::instance();
        QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
        return theme;
    }
};

}  // namespace corva
