import QtQuick
import Corva

// Three segments over the content of the selected one.
Column {
    id: tabs

    required property AppModel app
    required property SettingsBridge actions
    property int tab: 0

    readonly property var titles: [qsTr("Connection"), "Status", qsTr("About")]

    objectName: "settingsTabs"
    width: 380
    padding: 26
    spacing: 0

    // One of the three segments of the bar.
    component Segment: Rectangle {
        id: segment
        required property int index
        required property string title
        required property bool selected
        signal picked
        objectName: "tabButton" + index
        width: label.implicitWidth + 32
        height: label.implicitHeight + 16
        radius: height / 2
        color: selected ? Theme.accent : "transparent"
        Text {
            id: label
            objectName: "label"
            anchors.centerIn: parent
            text: segment.title
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: segment.selected ? Theme.onAccent : Theme.tx2
            Accessible.ignored: true  // the segment says it
        }
        PressArea {
            radius: segment.radius
            group: "tabs"
            Accessible.role: Accessible.PageTab
            Accessible.name: segment.title
            Accessible.selectable: true
            Accessible.selected: segment.selected
            onActivated: segment.picked()
        }
    }

    Rectangle {
        objectName: "tabBar"
        Accessible.role: Accessible.PageTabList
        width: barRow.implicitWidth + 8
        height: barRow.implicitHeight + 8
        radius: height / 2
        color: Theme.surf2

        Row {
            id: barRow
            x: 4
            y: 4
            spacing: 3
            Segment {
                index: 0
                title: tabs.titles[0]
                selected: tabs.tab === 0
                onPicked: tabs.tab = 0
            }
            Segment {
                index: 1
                title: tabs.titles[1]
                selected: tabs.tab === 1
                onPicked: tabs.tab = 1
            }
            Segment {
                index: 2
                title: tabs.titles[2]
                selected: tabs.tab === 2
                onPicked: tabs.tab = 2
            }
        }
    }

    Item {
        width: 1
        height: 18
    }

    // The selected tab, made anew on every switch with the model and the bridge.
    Loader {
        id: content
        objectName: "tabContent"
        width: tabs.width - 52
        function reload() {
            const files = ["ConnectionTab.qml", "StatusTab.qml", "AboutTab.qml"]
            content.setSource(Qt.resolvedUrl(files[tabs.tab]),
                              {"app": tabs.app, "actions": tabs.actions})
        }
        Component.onCompleted: reload()
    }
    onTabChanged: content.reload()
}
