#pragma once

// Shared helpers of the settings interface tests: item lookup in QML views, clicks and
// screenshots; with the harness's private home (TempHome) and development server.

#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include "DevServerProcess.h"
#include "TempHome.h"
#include "settings/views/QmlHost.h"

namespace corva::test {

// The first item named `name` in the visual tree below `root` (Loaders and Repeaters included).
inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

inline QQuickItem* findItem(QQuickWindow* window, const QString& name) {
    return window ? findItem(window->contentItem(), name) : nullptr;
}

// Visible here means shown on screen: the item and all its ancestors.
inline bool shown(QQuickItem* item) {
    return item && item->isVisible();
}

inline QString text(QQuickItem* item) {
    return item ? item->property("text").toString() : QStringLiteral("<no item>");
}

inline void click(QQuickItem* item) {
    QVERIFY(item);
    const QPointF centre(item->width() / 2, item->height() / 2);
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(centre).toPoint());
}

// Light or dark desktop colours for the whole application.
inline void setDarkPalette(bool dark) {
    QPalette p;
    if (dark) {
        p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
        p.setColor(QPalette::WindowText, Qt::white);
        p.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
        p.setColor(QPalette::ButtonText, Qt::white);
        p.setColor(QPalette::Mid, QColor(0x60, 0x60, 0x60));
    } else {
        p.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
        p.setColor(QPalette::WindowText, Qt::black);
        p.setColor(QPalette::Button, QColor(0xF6, 0xF6, 0xF6));
        p.setColor(QPalette::ButtonText, Qt::black);
        p.setColor(QPalette::Mid, QColor(0xB0, 0xB0, 0xB0));
    }
    QGuiApplication::setPalette(p);
}

inline QString artifactDir() {
    const QString dir = QStringLiteral(CORVA_BINARY_DIR "/test-artifacts/settings");
    QDir().mkpath(dir);
    return dir;
}

// Renders the window and keeps the picture as a test artefact.
inline bool saveShot(QQuickWindow* window, const QString& name) {
    if (!window) return false;
    const QImage image = window->grabWindow();
    return !image.isNull() && image.save(artifactDir() + '/' + name + QStringLiteral(".png"));
}

// The end of a test that built views: the views dropped with deleteLater() go first, then the
// engine, so that the sanitizer build's leak check sees what is left of the test's own.
inline void releaseQmlEngine() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QmlHost::shutDown();
}

}  // namespace corva::test
