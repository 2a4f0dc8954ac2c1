#pragma once

#include <QString>
#include <QVariantMap>

class QObject;
class QQmlEngine;
class QQuickView;

namespace corva {

// The one QML engine of the interface, shared by every view. It is created only when a window
// first needs it, so an agent that never opens a window pays nothing for QML. Views render
// with the software scene graph: these few small windows do not need a GPU context.
class QmlHost {
  public:
    // Creates the engine on first use (registers `Theme` and `CorvaShape` under "Corva" and
    // follows language swaps with retranslate()).
    static QQmlEngine* engine();
    static bool hasEngine();
    // `source` (the shell's translation keeper) emits languageChanged() when a swap is done.
    static void followLanguage(QObject* source);

    // A view on the shared engine showing ":/qml/<file>" with the given initial properties,
    // sized to its root item. Null (with a warning) when the file fails to load.
    static QQuickView* createView(const QString& file, const QVariantMap& properties);
};

}  // namespace corva
