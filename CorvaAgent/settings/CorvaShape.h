#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QVariantList>

class QJSEngine;
class QQmlEngine;

namespace corva {

// The product's mark: one open zig-zag line of six points, designed on a 24 x 24 grid with y
// pointing down and stretched independently along each axis to the rectangle it fills.
// Exposed to QML as the singleton `CorvaShape` of the module "Corva" so the logo draws the same
// points.
class CorvaShape : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    explicit CorvaShape(QObject* parent = nullptr) : QObject(parent) {}
    static CorvaShape& instance();
    // The QML singleton is this one instance, kept by C++.
    static CorvaShape* create(QQmlEngine* qml, QJSEngine* js);

    // The six points mapped into `rect`, in drawing order.
    static QList<QPointF> points(const QRectF& rect);
    // The open outline through those points (not closed back to the first).
    static QPainterPath path(const QRectF& rect);

    // For QML: the points as a list of point values (for PathPolyline).
    Q_INVOKABLE QVariantList pointsIn(const QRectF& rect) const;
};

}  // namespace corva
