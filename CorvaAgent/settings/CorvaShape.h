#pragma once

#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QVariantList>

namespace corva {

// The product's mark: one open zig-zag line of six points, designed on a 24 x 24 grid with y
// pointing down and stretched independently along each axis to the rectangle it fills.
// The views read it as the singleton `CorvaShape` of the module "Corva"
// (views/CorvaShapeQmlType.h), so the logo draws the same points as the tray icon.
class CorvaShape : public QObject {
    Q_OBJECT
  public:
    explicit CorvaShape(QObject* parent = nullptr) : QObject(parent) {}
    static CorvaShape& instance();

    // The six points mapped into `rect`, in drawing order.
    static QList<QPointF> points(const QRectF& rect);
    // The open outline through those points (not closed back to the first).
    static QPainterPath path(const QRectF& rect);

    // For QML: the points as a list of point values (for PathPolyline).
    Q_INVOKABLE QVariantList pointsIn(const QRectF& rect) const;
};

}  // namespace corva
