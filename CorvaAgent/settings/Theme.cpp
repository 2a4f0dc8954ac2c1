#include "settings/Theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace corva {

Theme::Theme(QObject* parent) : QObject(parent) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

Theme& Theme::instance() {
    static Theme* theme = new Theme(QCoreApplication::instance());
    return *theme;
}

bool Theme::dark() {
    // Without a GUI application there is no palette to follow: light, like an unknown look.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor Theme::dyn(quint32 light, quint32 darkValue) {
    const quint32 v = dark() ? darkValue : light;
    return QColor::fromRgb(int(v >> 16), int((v >> 8) & 255), int(v & 255));
}

QColor Theme::surf() {
    return dyn(0xFBFBF8, 0x17181B);
}
QColor Theme::surf2() {
    return dyn(0xEFEEE7, 0x21242A);
}
QColor Theme::surf3() {
    return dyn(0xF4F3EE, 0x1B1D20);
}
QColor Theme::tx() {
    return dyn(0x17181B, 0xF0EFEB);
}
QColor Theme::tx2() {
    return dyn(0x5E5D58, 0xA3A29C);
}
QColor Theme::tx3() {
    return dyn(0x93918A, 0x6D6B64);
}
QColor Theme::accent() {
    return dyn(0x2F70D1, 0x3987E5);
}
QColor Theme::onAccent() {
    return QColor(Qt::white);
}
QColor Theme::yellow() {
    return dyn(0xEDA100, 0xE0A52A);
}
QColor Theme::green() {
    return dyn(0x008300, 0x2F9E2F);
}
QColor Theme::red() {
    return dyn(0xE34948, 0xE34948);
}
QColor Theme::inactive() {
    return dyn(0xC3C2BB, 0x4B4D50);
}

QColor Theme::yellowNS() {
    return QColor::fromRgb(237, 161, 0);
}
QColor Theme::inactiveNS() {
    return QColor::fromRgb(154, 152, 143);
}

bool Theme::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on the application object and so sees every object's events; the
    // palette change is also sent to each window, but only the application's one counts.
    if (event->type() == QEvent::ApplicationPaletteChange &&
        watched == QCoreApplication::instance()) {
        emit paletteChanged();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corva
