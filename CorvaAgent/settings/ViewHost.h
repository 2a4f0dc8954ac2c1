#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>

class QObject;
class QWindow;

namespace corva {

// What the shell needs of the QML stack: windows that show the interface's views. The stack
// (Qt Quick, Qml, the engine and the views) lives in a module of its own that ViewModule loads
// when a window is first needed, so an agent whose windows never open never maps it.
class ViewHost {
  public:
    virtual ~ViewHost() = default;

    // A window (a QQuickView) showing ":/qml/<file>" with these initial properties, sized to
    // its content; null (with a warning) when the view does not load.
    virtual QWindow* createView(const QString& file, const QVariantMap& properties) = 0;
    // The colour the view is cleared with (transparent for the popover's rounded corners).
    virtual void setColor(QWindow* view, const QColor& color) = 0;
    // Keeps the window exactly as large as its content, also when the content grows.
    virtual void fixToContent(QWindow* view) = 0;
    // Sets a property of the view's root item (its initial properties are given at creation).
    virtual void setRootProperty(QWindow* view, const char* name, const QVariant& value) = 0;
    virtual bool hasEngine() const = 0;
    // `source` emits languageChanged() once a language swap is complete: views retranslate.
    virtual void followLanguage(QObject* source) = 0;
};

}  // namespace corva
