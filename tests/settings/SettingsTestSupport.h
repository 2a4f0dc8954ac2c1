#pragma once

// Shared helpers of the settings interface tests: item lookup in QML views, clicks and
// screenshots; with the harness's private home (TempHome) and development server.

#include <QAccessible>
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

// The item of a control that takes the keyboard focus and speaks for it to assistive
// technology: the control itself, or the first item inside it that Tab stops at.
inline QQuickItem* focusTarget(QQuickItem* control) {
    if (!control) return nullptr;
    if (control->activeFocusOnTab()) return control;
    const QList<QQuickItem*> children = control->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = focusTarget(child)) return found;
    }
    return nullptr;
}

// Whether the keyboard focus is on the control or inside it.
inline bool holdsFocus(QQuickItem* control) {
    if (!control || !control->window()) return false;
    QQuickItem* focused = control->window()->activeFocusItem();
    return focused && (focused == control || control->isAncestorOf(focused));
}

// Tab until the control has the focus; false if a whole round of the window does not reach it.
inline bool tabTo(QQuickItem* control) {
    if (!control || !control->window()) return false;
    for (int i = 0; i < 40 && !holdsFocus(control); ++i)
        QTest::keyClick(control->window(), Qt::Key_Tab);
    return holdsFocus(control);
}

// How many keyboard-focus rings are on screen below `root`.
inline int focusRingsShown(QQuickItem* root) {
    if (!root || !root->isVisible()) return 0;
    int n = root->objectName() == QLatin1String("focusRing") ? 1 : 0;
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children) n += focusRingsShown(child);
    return n;
}

// The ways a person sets a control off: the pointer, the keyboard on the focused control, or a
// screen reader's press action.
enum class Trigger { click, space, enter, keypadEnter, accessiblePress };

inline const char* triggerName(Trigger t) {
    switch (t) {
        case Trigger::click:
            return "click";
        case Trigger::space:
            return "Space";
        case Trigger::enter:
            return "Return";
        case Trigger::keypadEnter:
            return "keypad Enter";
        case Trigger::accessiblePress:
            return "screen reader press";
    }
    return "?";
}

inline void trigger(QQuickItem* control, Trigger t) {
    QVERIFY(control);
    QQuickWindow* window = control->window();
    switch (t) {
        case Trigger::click:
            click(control);
            return;
        case Trigger::space:
        case Trigger::enter:
        case Trigger::keypadEnter:
            QVERIFY2(tabTo(control), "Tab never reaches the control");
            if (t == Trigger::space) QTest::keyClick(window, Qt::Key_Space);
            if (t == Trigger::enter) QTest::keyClick(window, Qt::Key_Return);
            if (t == Trigger::keypadEnter)
                QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
            return;
        case Trigger::accessiblePress: {
            QQuickItem* target = focusTarget(control);
            QVERIFY2(target, "nothing in the control takes the focus");
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(target);
            QVERIFY(iface);
            QAccessibleActionInterface* actions = iface->actionInterface();
            QVERIFY2(actions, "no accessible actions");
            QVERIFY2(actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
                     qPrintable(actions->actionNames().join(',')));
            actions->doAction(QAccessibleActionInterface::pressAction());
            return;
        }
    }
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
