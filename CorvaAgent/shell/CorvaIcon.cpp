#include "shell/CorvaIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "settings/Theme.h"

namespace corva {

QImage CorvaIcon::statusImage(const QColor& dot, int side, const QColor& line, const QColor& halo) {
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    if (side <= 0) return img;

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 24.0, side / 24.0);

    QPainterPath path;
    auto at = [](QPointF q) { return QPointF(q.x() * lineXScale, q.y()); };
    path.moveTo(at(points[0]));
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(at(points[i]));
    p.setBrush(Qt::NoBrush);
    if (halo.isValid()) {
        // About a pixel of outline on each side at the usual 22-24 px.
        p.setPen(QPen(halo, 5.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    p.setPen(QPen(line, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);

    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    const qreal r = dotDiameter / 2;
    p.drawEllipse(dotCentre, r, r);
    return img;
}

QIcon CorvaIcon::statusIcon(const QColor& dot, const QColor& line, const QColor& halo) {
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(statusImage(dot, side, line, halo)));
    return icon;
}

QColor CorvaIcon::dotColor(AppModel::IconState state) {
    switch (state) {
        case AppModel::IconState::tracking:
            return QColor(47, 158, 47);
        case AppModel::IconState::noPermission:
            return Theme::yellowNS();
        case AppModel::IconState::paused:
            return Theme::inactiveNS();
    }
    return Theme::inactiveNS();
}

QColor CorvaIcon::menuDotColor(AppModel::IconState state) {
    switch (state) {
        case AppModel::IconState::tracking:
            return Theme::green();
        case AppModel::IconState::noPermission:
            return Theme::yellow();
        case AppModel::IconState::paused:
            return Theme::inactive();
    }
    return Theme::inactive();
}

QIcon CorvaIcon::menuDot(AppModel::IconState state) {
    QIcon icon;
    for (int side : {16, 22, 32}) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(menuDotColor(state));
        const qreal d = side * 9.0 / 16.0;
        p.drawEllipse(QRectF((side - d) / 2, (side - d) / 2, d, d));
        p.end();
        // The status line is a disabled item, and a style greys a disabled icon that has no
        // picture of its own for that mode: the dot keeps its colour in both.
        icon.addPixmap(pm, QIcon::Normal);
        icon.addPixmap(pm, QIcon::Disabled);
    }
    return icon;
}

QString CorvaIcon::toolTip(AppModel::IconState state) {
    switch (state) {
        case AppModel::IconState::tracking:
            return QStringLiteral("Corvane");
        case AppModel::IconState::noPermission:
            return tr("Corvane - no access to windows");
        case AppModel::IconState::paused:
            return tr("Corvane - tracking paused");
    }
    return QStringLiteral("Corvane");
}

QString CorvaIcon::stateText(AppModel::IconState state) {
    switch (state) {
        case AppModel::IconState::tracking:
            return tr("Tracking");
        case AppModel::IconState::noPermission:
            return tr("No permission");
        case AppModel::IconState::paused:
            return tr("Paused");
    }
    return QString();
}

QString CorvaIcon::statusLine(AppModel::IconState state, bool serverReachable) {
    return stateText(state) + QStringLiteral(" · ") +
           (serverReachable ? QStringLiteral("Online") : QStringLiteral("Offline"));
}

}  // namespace corva
