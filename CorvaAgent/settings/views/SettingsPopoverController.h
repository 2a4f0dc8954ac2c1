#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

class QQuickWindow;
class QSystemTrayIcon;

namespace corva {

class AppModel;
class PopupWindowHints;
class SettingsBridge;

// Owns the settings popover: a frameless QML popup placed under the tray icon (near the pointer
// when the tray host gives no geometry), kept on screen, closed when it loses focus.
class SettingsPopoverController : public QObject {
    Q_OBJECT
  public:
    static constexpr int kWidth = 380;

    // Asks for authority before a configured computer's settings open; `reason` says what
    // for. Without one the settings of a configured computer stay closed.
    using Authorize = std::function<bool(const QString& reason)>;

    // `hints` may be null (no window-system hints); it must outlive the controller.
    explicit SettingsPopoverController(AppModel& model, Authorize authorize = {},
                                       PopupWindowHints* hints = nullptr,
                                       QObject* parent = nullptr);
    ~SettingsPopoverController() override;

    // Opens the popover (after authorization where needed) or closes it if it is shown.
    // Does nothing without an icon.
    void toggle(QSystemTrayIcon* from);
    bool isShown() const;
    QQuickWindow* window() const;  // null until first shown

    // Where a popover of `size` goes for an icon at `anchor`: centred under it, above it when
    // there is no room below, and moved inside `available` (the screen minus panels).
    static QRect placement(const QRect& anchor, const QSize& size, const QRect& available);

  signals:
    void shownChanged(bool shown);

  private:
    bool authorize();
    bool ensureWindow();
    void place();
    void popoverDidClose();

    AppModel& model_;
    Authorize authorize_;
    PopupWindowHints* hints_ = nullptr;
    QPointer<QQuickWindow> popover_;
    SettingsBridge* bridge_ = nullptr;
    QRect anchor_;
    bool wasActive_ = false;
    bool authorizing_ = false;
    QElapsedTimer sinceFocusClose_;
};

}  // namespace corva
