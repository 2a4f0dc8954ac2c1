#include "shell/TrayLine.h"

#include <QGuiApplication>
#include <QPalette>

namespace corva {

void TrayLine::readHost() {
    said_ = host_ ? host_->foreground() : std::nullopt;
}

QColor TrayLine::line() const {
    if (said_) return *said_;
    return QGuiApplication::palette().color(QPalette::WindowText);
}

QColor TrayLine::halo() const {
    if (said_) return QColor();
    return line().lightness() < 128 ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 235);
}

quint64 TrayLine::key() const {
    return (quint64(line().rgba()) << 1) | (said_ ? 1 : 0);
}

}  // namespace corva
