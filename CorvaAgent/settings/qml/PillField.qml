import QtQuick
import Corva

// A caption over a capsule-shaped text field.
Column {
    id: field

    property string label
    property string placeholder
    property alias text: input.text
    property bool secure: false
    readonly property alias input: input

    // Return or Enter in the field.
    signal accepted()

    spacing: 7
    bottomPadding: 14

    Text {
        leftPadding: 4
        text: field.label
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Theme.tx2
    }

    Rectangle {
        width: field.width
        height: input.implicitHeight + 24
        radius: height / 2
        color: Theme.surf2

        TextInput {
            id: input
            objectName: "input"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 13
            color: Theme.tx
            selectionColor: Theme.accent
            selectedTextColor: Theme.onAccent
            echoMode: field.secure ? TextInput.Password : TextInput.Normal
            passwordCharacter: "\u2022"
            selectByMouse: true
            activeFocusOnTab: true
            clip: true
            Accessible.role: Accessible.EditableText
            Accessible.name: field.label
            Keys.onReturnPressed: field.accepted()
            Keys.onEnterPressed: field.accepted()
        }

        Text {
            objectName: "placeholder"
            anchors.fill: input
            verticalAlignment: Text.AlignVCenter
            visible: input.text.length === 0
            text: field.placeholder
            font.pixelSize: 13
            color: Theme.tx3
            elide: Text.ElideRight
            Accessible.ignored: true  // an example, not content
        }
    }
}
