import QtQuick
import Corva

// Version, interface language, start at login and the computer's identifier.
Column {
    id: tab

    required property AppModel app
    required property SettingsBridge actions
    readonly property bool markerExists: actions.systemWideMarkerExists()

    objectName: "aboutTab"
    spacing: 6

    component LangButton: Rectangle {
        id: button
        required property AppModel app
        property string label
        property string value
        // What a screen reader says: the label, unless an abbreviation needs spelling out.
        property string spokenName: label
        readonly property bool selected: button.app.language === value
        objectName: "langButton_" + value
        width: buttonLabel.implicitWidth + 20
        height: buttonLabel.implicitHeight + 10
        radius: height / 2
        color: selected ? Theme.accent : "transparent"
        Text {
            id: buttonLabel
            anchors.centerIn: parent
            text: button.label
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: button.selected ? Theme.onAccent : Theme.tx2
            Accessible.ignored: true  // the button says it
        }
        PressArea {
            radius: button.radius
            group: "language"
            Accessible.role: Accessible.RadioButton
            Accessible.name: button.spokenName
            Accessible.checkable: true
            Accessible.checked: button.selected
            Accessible.selectable: true
            Accessible.selected: button.selected
            onActivated: button.app.language = button.value
        }
    }

    TabTitle {
        text: qsTr("About")
    }

    PillRow {
        objectName: "versionRow"
        width: tab.width
        k: qsTr("Version")
        v: tab.actions.versaoCompleta
    }

    Rectangle {
        objectName: "languageRow"
        width: tab.width
        height: Math.max(languageLabel.implicitHeight, selector.height) + 16
        radius: height / 2
        color: Theme.surf3

        Text {
            id: languageLabel
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Language")
            font.pixelSize: 13
            color: Theme.tx3
        }

        Rectangle {
            id: selector
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: choices.implicitWidth + 6
            height: choices.implicitHeight + 6
            radius: height / 2
            color: Theme.surf2
            Accessible.role: Accessible.Grouping
            Accessible.name: qsTr("Language")
            Row {
                id: choices
                x: 3
                y: 3
                spacing: 3
                LangButton {
                    label: qsTr("System")
                    value: "system"
                    app: tab.app
                }
                LangButton {
                    label: "PT"
                    spokenName: qsTr("Portuguese (PT)")
                    value: "pt"
                    app: tab.app
                }
                LangButton {
                    label: "EN"
                    spokenName: qsTr("English (EN)")
                    value: "en"
                    app: tab.app
                }
            }
        }
    }

    // Left out while the system-wide autostart entry starts the agent for everyone.
    Rectangle {
        objectName: "startAtLoginRow"
        visible: !tab.markerExists
        width: tab.width
        height: Math.max(startLabel.implicitHeight, track.height) + 20
        radius: height / 2
        color: Theme.surf3

        Text {
            id: startLabel
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Start at login")
            font.pixelSize: 13
            color: Theme.tx3
        }

        Rectangle {
            id: track
            objectName: "startAtLoginSwitch"
            readonly property bool on: tab.app.launchAtLogin
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 20
            radius: 10
            color: on ? Theme.accent : Qt.rgba(Theme.tx3.r, Theme.tx3.g, Theme.tx3.b, 0.35)
            Behavior on color {
                ColorAnimation {
                    duration: 150
                    easing.type: Easing.OutQuad
                }
            }
            Rectangle {
                objectName: "knob"
                width: 16
                height: 16
                radius: 8
                y: 2
                x: (track.width - width) / 2 + (track.on ? 8 : -8)
                color: "white"
                Behavior on x {
                    NumberAnimation {
                        duration: 150
                        easing.type: Easing.OutQuad
                    }
                }
            }
            PressArea {
                radius: track.radius
                Accessible.role: Accessible.CheckBox
                Accessible.name: qsTr("Start at login")
                Accessible.checkable: true
                Accessible.checked: track.on
                onActivated: tab.app.launchAtLogin = !tab.app.launchAtLogin
            }
        }
    }

    Item {
        width: tab.width
        height: uuidLine.height + 14
        FitText {
            id: uuidLine
            objectName: "uuidLine"
            y: 14
            x: (parent.width - width) / 2
            availableWidth: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "UUID " + tab.actions.hardwareUID
            baseSize: 11.5
            color: Theme.tx3
        }
    }
}
