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
    // The drawing is 35 x 18: the line in an 18 x 18 square, a gap of 9, an 8 x 8 dot.
    static constexpr QSize designSize{35, 18};

    // The drawing fitted centred (letterboxed) into a square of `side` pixels, as tray hosts
    // ask for square icons. `line` is the panel's text colour.
    static QImage statusImage(const QColor& dot, int side, const QColor& line);
    // Square pixmaps at the sizes tray hosts use, drawn with the application palette's
    // WindowText colour for the line.
    static QIcon statusIcon(const QColor& dot);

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
