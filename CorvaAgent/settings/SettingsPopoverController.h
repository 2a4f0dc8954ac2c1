#pragma once

#include <QObject>
#include <QPointer>

class QQuickWindow;
class QSystemTrayIcon;

namespace corva {

class AppModel;

// Owns the settings popover: a frameless QML popup placed under the tray icon (near the pointer
// when the tray host gives no geometry), kept on screen, closed when it loses focus.
class SettingsPopoverController : public QObject {
    Q_OBJECT
public:
    explicit SettingsPopoverController(AppModel& model, QObject* parent = nullptr);
    ~SettingsPopoverController() override;

    // Opens the popover (after authorization where needed) or closes it if it is shown.
    // Does nothing without an icon.
    void toggle(QSystemTrayIcon* from);
    bool isShown() const;
    QQuickWindow* window() const;  // null until first shown

signals:
    void shownChanged(bool shown);

private:
    void popoverDidClose();

    AppModel& model_;
    QPointer<QQuickWindow> popover_;
};

}  // namespace corva
