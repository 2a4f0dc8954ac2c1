#pragma once

#include <QColor>

#include "shell/PanelColors.h"

namespace corva {

// The colours of the tray icon's heartbeat line. Where the tray host says what colour its
// panel's symbols are, the line takes it. Elsewhere nobody knows whether the panel is dark or
// light (a StatusNotifierItem host says nothing, and the application palette need not match
// the panel), so the line is drawn in the palette's text colour inside an outline of the
// opposite lightness: one of the two stands out on any panel.
class TrayLine {
  public:
    // The desktop's answer to what colours the tray says; null: it never says.
    void setHost(PanelColors* host) { host_ = host; }
    // Asks the host again (when the icon is created, and when the palette changes).
    void readHost();

    QColor line() const;
    // Invalid when no outline is needed.
    QColor halo() const;
    // Changes whenever line() or halo() would.
    quint64 key() const;

  private:
    PanelColors* host_ = nullptr;
    std::optional<QColor> said_;
};

}  // namespace corva
