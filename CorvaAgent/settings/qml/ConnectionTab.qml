import QtQuick
import Corva

// As whom this computer is enrolled, whether the server answers, and Disconnect.
Column {
    id: tab

    required property AppModel app
    required property SettingsBridge actions
    readonly property bool connected: app.connectedAs !== ""

    objectName: "connectionTab"
    spacing: 6

    // Each showing of the tab asks the server again.
    Component.onCompleted: actions.refreshIdentity()

    TabTitle {
        text: qsTr("Connection")
    }

    PillRow {
        objectName: "identityRow"
        visible: tab.connected
        width: tab.width
        k: qsTr("This computer")
        v: tab.app.connectedAs
    }

    PillRow {
        objectName: "connectionRow"
        visible: tab.connected
        width: tab.width
        k: "Status"
        v: tab.app.serverReachable ? qsTr("Connected") : "Offline"
        dot: tab.app.serverReachable ? Theme.green : Theme.inactive
    }

    Item {
        visible: tab.connected
        width: tab.width
        height: disconnectButton.height + 10

        Rectangle {
            id: disconnectButton
            objectName: "disconnectButton"
            y: 10
            width: parent.width
            height: disconnectLabel.implicitHeight + 22
            radius: height / 2
            color: Theme.surf3
            Text {
                id: disconnectLabel
                anchors.centerIn: parent
                text: qsTr("Disconnect")
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.red
                Accessible.ignored: true  // the button says it
            }
            PressArea {
                radius: disconnectButton.radius
                Accessible.name: disconnectLabel.text
                onActivated: tab.actions.disconnect()
            }
        }
    }

    Text {
        objectName: "notConnectedText"
        visible: !tab.connected
        width: tab.width
        wrapMode: Text.Wrap
        text: qsTr("Not connected yet. Close and sign in with your account.")
        font.pixelSize: 13
        color: Theme.tx2
    }
}
