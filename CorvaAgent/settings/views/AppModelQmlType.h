#pragma once

#include <QtQml/qqml.h>
#include <QObject>

#include "model/AppModel.h"

namespace corva {

// Names the model as the QML type `AppModel` of the module "Corva", so that the views' `app`
// property is typed and qmllint checks what they read. The model lives below the interface and
// knows nothing of QML; the views receive the agent's one model, never make one.
class AppModelQmlType {
    Q_GADGET
    QML_FOREIGN(corva::AppModel)
    QML_NAMED_ELEMENT(AppModel)
    QML_UNCREATABLE("The views are given the agent's one AppModel.")
};

}  // namespace corva
