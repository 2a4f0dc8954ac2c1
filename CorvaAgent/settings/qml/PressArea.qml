import QtQuick
import Corva

// What turns a drawn shape into a control, in place of a bare MouseArea: it fills the shape and
// sets off `activated` on a click, on Space or Return while it has the keyboard focus, and on a
// screen reader's press. Tab and Shift+Tab stop at it; Left and Right move between the members
// of its `group` (the segments of one bar, the choices of one selector). Callers give it its
// Accessible.name and, where it is not a plain button, its Accessible.role and states.
//
// The ring is drawn only while it has the focus. A click does not take the focus, so the ring
// marks where the keyboard is, never where the pointer was.
MouseArea {
    id: area

    // Corner radius of the shape, so that the ring follows its outline.
    property real radius: 0
    // Where the ring goes, in the area's own coordinates: round the whole area unless told.
    property rect ringBounds: Qt.rect(0, 0, width, height)
    // Members of one group share a name; empty for a control on its own.
    property string group: ""

    signal activated()

    anchors.fill: parent
    cursorShape: Qt.PointingHandCursor
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.focusable: true
    Accessible.onPressAction: area.activated()
    Accessible.onToggleAction: area.activated()

    onClicked: area.activated()

    // The neighbour in the focus chain, if it is of the same group.
    function groupNeighbour(forward: bool): PressArea {
        if (group === "")
            return null
        const next = area.nextItemInFocusChain(forward) as PressArea
        return next !== null && next !== area && next.group === group ? next : null
    }

    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Space:
        case Qt.Key_Return:
        case Qt.Key_Enter:
            event.accepted = true
            // Held down, a key repeats: one action per press.
            if (!event.isAutoRepeat)
                area.activated()
            break
        case Qt.Key_Left:
        case Qt.Key_Right:
            if (group === "")
                break
            // At either end of the group the focus stays put.
            event.accepted = true
            const next = groupNeighbour(event.key === Qt.Key_Right)
            if (next !== null)
                next.forceActiveFocus(event.key === Qt.Key_Right ? Qt.TabFocusReason
                                                                 : Qt.BacktabFocusReason)
            break
        }
    }

    // Accent on the outside, and between it and the shape a halo of the popover's background,
    // so that the ring stands apart from an accent-filled shape too.
    Rectangle {
        objectName: "focusRing"
        readonly property real gap: 4
        visible: area.activeFocus
        x: area.ringBounds.x - gap
        y: area.ringBounds.y - gap
        width: area.ringBounds.width + 2 * gap
        height: area.ringBounds.height + 2 * gap
        radius: area.radius > 0 ? area.radius + gap : 2
        color: "transparent"
        border.width: 2
        border.color: Theme.accent
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: Math.max(0, parent.radius - 2)
            color: "transparent"
            border.width: 2
            border.color: Theme.surf
        }
    }
}
