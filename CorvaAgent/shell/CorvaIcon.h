#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <array>

#include "model/AppModel.h"

namespace corva {

// The tray icon: a heartbeat line followed by a coloured dot that tells the state, plus the
// texts that go with each state. Stateless; everything is static.
class CorvaIcon {
    Q_DECLARE_TR_FUNCTIONS(corva::CorvaIcon)
  public:
    // The heartbeat line on a 24 x 24 grid, y downwards, in drawing order.
    static constexpr std::array<QPointF, 6> points{
        {{3, 12}, {7, 12}, {10, 20}, {14, 4}, {17, 12}, {21, 12}}};
    // The tray icon is square, as every tray host shows it: the line on the whole 24-unit grid
    // (its x drawn at 0.85 so that it keeps clear of the dot), the 8-unit dot in the top right
    // corner. A host's icon size is filled, not letterboxed.
    static constexpr qreal lineXScale = 0.85;
    static constexpr QPointF dotCentre{20, 4};
    static constexpr qreal dotDiameter = 8;

    // The drawing in a square of `side` pixels. `line` is the line's colour; a valid `halo`
    // draws an outline of that colour around it, so that it reads on dark and light panels.
    static QImage statusImage(const QColor& dot, int side, const QColor& line,
                              const QColor& halo = QColor());
    // Square pixmaps at the sizes tray hosts use.
    static QIcon statusIcon(const QColor& dot, const QColor& line, const QColor& halo);

    // The dot of the tray icon for a state (fixed colours that do not follow the palette).
    static QColor dotColor(AppModel::IconState state);
    // The dot of the menu's status line (palette colours).
    static QColor menuDotColor(AppModel::IconState state);
    static QIcon menuDot(AppModel::IconState state);

    static QString toolTip(AppModel::IconState state);
    static QString stateText(AppModel::IconState state);
    // "Tracking · Online": the first line of the menu.
    static QString statusLine(AppModel::IconState state, bool serverReachable);
};

}  // namespace corva
