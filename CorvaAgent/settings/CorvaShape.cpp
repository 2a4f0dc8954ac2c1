#include "settings/CorvaShape.h"

#include <QCoreApplication>
#include <array>

namespace corva {

namespace {
constexpr std::array<QPointF, 6> kGrid{{{3, 12}, {7, 12}, {10, 20}, {14, 4}, {17, 12}, {21, 12}}};
}

CorvaShape& CorvaShape::instance() {
    static CorvaShape* shape = new CorvaShape(QCoreApplication::instance());
    return *shape;
}

QList<QPointF> CorvaShape::points(const QRectF& rect) {
    QList<QPointF> out;
    out.reserve(qsizetype(kGrid.size()));
    for (const QPointF& p : kGrid) {
        out.append(
            {rect.x() + p.x() / 24.0 * rect.width(), rect.y() + p.y() / 24.0 * rect.height()});
    }
    return out;
}

QPainterPath CorvaShape::path(const QRectF& rect) {
    const QList<QPointF> pts = points(rect);
    QPainterPath path;
    path.moveTo(pts.first());
    for (qsizetype i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
    return path;
}

QVariantList CorvaShape::pointsIn(const QRectF& rect) const {
    QVariantList out;
    for (const QPointF& p : points(rect)) out.append(p);
    return out;
}

}  // namespace corva
