#pragma once

#include <QColor>
#include <QObject>

namespace corva {

// The single palette of the interface. Each colour has a light and a dark value; which one is
// used is decided when it is read, from the application palette (dark when the window colour's
// lightness is below 128), so a change of the desktop's colour scheme recolours open views.
// The views read it as the singleton `Theme` of the module "Corva" (views/ThemeQmlType.h), through
// properties with a change signal that fires when the palette changes; the tray icon reads it
// here, without QML.
class Theme : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY paletteChanged)
    Q_PROPERTY(QColor surf READ surf NOTIFY paletteChanged)
    Q_PROPERTY(QColor surf2 READ surf2 NOTIFY paletteChanged)
    Q_PROPERTY(QColor surf3 READ surf3 NOTIFY paletteChanged)
    Q_PROPERTY(QColor tx READ tx NOTIFY paletteChanged)
    Q_PROPERTY(QColor tx2 READ tx2 NOTIFY paletteChanged)
    Q_PROPERTY(QColor tx3 READ tx3 NOTIFY paletteChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY paletteChanged)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY paletteChanged)
    Q_PROPERTY(QColor yellow READ yellow NOTIFY paletteChanged)
    Q_PROPERTY(QColor green READ green NOTIFY paletteChanged)
    Q_PROPERTY(QColor red READ red NOTIFY paletteChanged)
    Q_PROPERTY(QColor inactive READ inactive NOTIFY paletteChanged)

  public:
    explicit Theme(QObject* parent = nullptr);
    static Theme& instance();

    // Whether the dark values are in force now.
    static bool dark();
    static QColor dyn(quint32 light, quint32 dark);

    static QColor surf();
    static QColor surf2();
    static QColor surf3();
    static QColor tx();
    static QColor tx2();
    static QColor tx3();
    static QColor accent();
    static QColor onAccent();
    static QColor yellow();
    static QColor green();
    static QColor red();
    static QColor inactive();

    // Fixed colours of the tray icon's dot; they do not follow the palette.
    static QColor yellowNS();
    static QColor inactiveNS();

  signals:
    void paletteChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace corva
