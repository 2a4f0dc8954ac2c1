#pragma once

#include <QObject>
#include <QQmlEngine>

#include "settings/CorvaShape.h"

namespace corva {

// Names the product's mark as the singleton `CorvaShape` of the module "Corva", so the logo
// draws the tray icon's points. The shape lives with the program (the icon needs no QML); the
// views get its one instance, which C++ keeps.
class CorvaShapeQmlType {
    Q_GADGET
    QML_FOREIGN(corva::CorvaShape)
    QML_NAMED_ELEMENT(CorvaShape)
    QML_SINGLETON
  public:
    static CorvaShape* create(QQmlEngine*, QJSEngine*) {
        CorvaShape* shape = &CorvaShape::instance();
        QQmlEngine::setObjectOwnership(shape, QQmlEngine::CppOwnership);
        return shape;
    }
};

}  // namespace corva
