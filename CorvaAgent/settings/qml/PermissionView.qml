import QtQuick
import Corva

// Explains missing window access and how to get it; the status line follows the model.
Rectangle {
    id: root

    required property AppModel app
    required property SettingsBridge actions
    // "x11": choose the X11 session at the login screen; "relogin": log out and in once.
    property string steps: "x11"

    width: 420
    height: column.implicitHeight
    color: Theme.surf

    // The word between double asterisks is shown in bold; everything else stays plain text.
    function emphasize(text) {
        const plain = text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        return plain.replace(/\*\*(.+?)\*\*/g, "<b>$1</b>")
    }

    component Badge: Rectangle {
        property int number
        width: 20
        height: 20
        radius: 10
        color: Theme.accent
        Text {
            anchors.centerIn: parent
            text: String(parent.number)
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.onAccent
        }
    }

    component StepText: Text {
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Theme.tx
        wrapMode: Text.Wrap
    }

    Column {
        id: column
        width: root.width
        padding: 26
        spacing: 0

        Row {
            spacing: 12
            bottomPadding: 10
            CorvaLogo {
                anchors.verticalCenter: parent.verticalCenter
                size: 30
                color: Theme.accent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Permission required")
                font.pixelSize: 19
                font.weight: Font.DemiBold
                color: Theme.tx
            }
        }

        Text {
            objectName: "explanation"
            width: root.width - 52
            bottomPadding: 18
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            text: root.emphasize(qsTr("Corvane needs **window access** to read the title of the active window — without it, it cannot measure work. Tracking only starts once access is available."))
            font.pixelSize: 13
            color: Theme.tx2
        }

        Column {
            width: root.width - 52
            spacing: 6
            bottomPadding: 16

            Rectangle {
                objectName: "step1"
                width: parent.width
                height: Math.max(badge1.height, step1Text.implicitHeight, helpButton.height) + 16
                radius: height / 2
                color: Theme.surf3
                Row {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    Badge {
                        id: badge1
                        number: 1
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    StepText {
                        id: step1Text
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Click →")
                    }
                    Rectangle {
                        id: helpButton
                        objectName: "openHelpButton"
                        anchors.verticalCenter: parent.verticalCenter
                        width: helpLabel.implicitWidth + 36
                        height: helpLabel.implicitHeight + 18
                        radius: height / 2
                        color: Theme.accent
                        Text {
                            id: helpLabel
                            anchors.centerIn: parent
                            text: qsTr("Open help")
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Theme.onAccent
                            Accessible.ignored: true  // the button says it
                        }
                        PressArea {
                            radius: helpButton.radius
                            Accessible.name: helpLabel.text
                            onActivated: root.actions.openWindowAccessHelp()
                        }
                    }
                }
            }

            Rectangle {
                objectName: "step2"
                width: parent.width
                height: Math.max(20, step2Text.implicitHeight) + 22
                radius: Math.min(height / 2, 22)
                color: Theme.surf3
                Badge {
                    id: badge2
                    number: 2
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
                StepText {
                    id: step2Text
                    objectName: "step2Text"
                    x: badge2.x + badge2.width + 12
                    width: parent.width - x - 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.steps === "relogin"
                          ? qsTr("Log out once: GNOME loads Corvane's extension at the next login")
                          : qsTr("Log out and, on the login screen, choose the X11 (Xorg) session")
                }
            }

            Rectangle {
                objectName: "step3"
                width: parent.width
                height: Math.max(20, step3Text.implicitHeight) + 22
                radius: Math.min(height / 2, 22)
                color: Theme.surf3
                Badge {
                    id: badge3
                    number: 3
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
                StepText {
                    id: step3Text
                    x: badge3.x + badge3.width + 12
                    width: parent.width - x - 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Log in again: this window closes by itself")
                }
            }
        }

        Row {
            spacing: 10
            Rectangle {
                objectName: "statusDot"
                anchors.verticalCenter: parent.verticalCenter
                width: 9
                height: 9
                radius: 4.5
                color: root.app.accessibilityOK ? Theme.green : Theme.yellow
            }
            Text {
                objectName: "statusText"
                anchors.verticalCenter: parent.verticalCenter
                width: root.width - 52 - 19
                wrapMode: Text.Wrap
                text: root.app.accessibilityOK ? qsTr("Permission granted — thank you!")
                                               : qsTr("Waiting for the permission… this window closes by itself.")
                font.pixelSize: 12
                color: Theme.tx3
            }
        }
    }
}
