#pragma once

#include <QString>
#include <QVariantMap>

class QQmlEngine;
class QQuickView;

namespace corva {

// The one QML engine of the interface, shared by every view. It is created only when a window
// first needs it, so an agent that never opens a window pays nothing for QML. Views render
// with the software scene graph: these few small windows do not need a GPU context.
class QmlHost {
  public:
    // Creates the engine on first use (with the module "Corva" of this folder's views and types,
    // and following language swaps with retranslate()).
    static QQmlEngine* engine();
    static bool hasEngine();
    // Deletes the engine once no view is left on it. The agent keeps it until the process ends;
    // a test ends with this, so that a leak check sees only what outlived the engine.
    static void shutDown();

    // A view on the shared engine showing the module's "<file>" with the given initial properties,
    // sized to its root item. Null (with a warning) when the file fails to load.
    static QQuickView* createView(const QString& file, const QVariantMap& properties);
};

}  // namespace corva
