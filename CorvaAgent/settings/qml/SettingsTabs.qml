import QtQuick
import Corva

// Three segments over the content of the selected one.
Column {
    id: tabs

    required property QtObject app
    required property QtObject actions
    property int tab: 0

    readonly property var titles: [qsTr("Connection"), "Status", qsTr("About")]

    objectName: "settingsTabs"
    width: 380
    padding: 26
    spacing: 0

    Rectangle {
        objectName: "tabBar"
        width: barRow.implicitWidth + 8
        height: barRow.implicitHeight + 8
        radius: height / 2
        color: Theme.surf2

        Row {
            id: barRow
            x: 4
            y: 4
            spacing: 3
            Repeater {
                model: 3
                Rectangle {
                    id: segment
                    required property int index
                    readonly property bool selected: tabs.tab === index
                    objectName: "tabButton" + index
                    width: label.implicitWidth + 32
                    height: label.implicitHeight + 16
                    radius: height / 2
                    color: selected ? Theme.accent : "transparent"
                    Text {
                        id: label
                        objectName: "label"
                        anchors.centerIn: parent
                        text: tabs.titles[segment.index]
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: segment.selected ? Theme.onAccent : Theme.tx2
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: tabs.tab = segment.index
                    }
                }
            }
        }
    }

    Item {
        width: 1
        height: 18
    }

    Loader {
        objectName: "tabContent"
        width: tabs.width - 52
        sourceComponent: tabs.tab === 0 ? connectionTab : tabs.tab === 1 ? statusTab : aboutTab
    }

    Component {
        id: connectionTab
        ConnectionTab {
            app: tabs.app
            actions: tabs.actions
        }
    }
    Component {
        id: statusTab
        StatusTab {
            app: tabs.app
            actions: tabs.actions
        }
    }
    Component {
        id: aboutTab
        AboutTab {
            app: tabs.app
            actions: tabs.actions
        }
    }
}
