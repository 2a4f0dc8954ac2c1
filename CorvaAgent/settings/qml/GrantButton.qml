import QtQuick
import Corva

// A plain push button of the desktop's own colours. There is no system prompt to raise here:
// it opens the page that explains how to get window access.
Rectangle {
    id: button

    required property SettingsBridge actions

    objectName: "grantButton"
    implicitWidth: grantLabel.implicitWidth + 20
    implicitHeight: grantLabel.implicitHeight + 6
    radius: 5
    color: grantArea.pressed ? desktop.mid : desktop.button
    border.color: desktop.mid

    SystemPalette {
        id: desktop
    }
    Text {
        id: grantLabel
        anchors.centerIn: parent
        text: qsTr("Grant")
        font.pixelSize: 12
        color: desktop.buttonText
        Accessible.ignored: true  // the button says it
    }
    PressArea {
        id: grantArea
        radius: button.radius
        cursorShape: Qt.ArrowCursor  // a desktop button, not a link-like shape
        Accessible.name: grantLabel.text
        onActivated: button.actions.openWindowAccessHelp()
    }
}
