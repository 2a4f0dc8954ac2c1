import QtQuick
import Corva

// A key on the left and a value on the right on a fully rounded row, with an optional status
// dot before the value and an optional control after it.
Rectangle {
    id: row

    property string k
    property string v
    property var dot: undefined  // a colour, or undefined for none
    // The file of the control after the value (empty for none), made with trailingProperties;
    // a file rather than a component so that it receives what it needs as its own properties.
    property url trailing
    property var trailingProperties: ({})
    readonly property bool hasDot: dot !== undefined && dot !== null

    implicitHeight: Math.max(keyText.implicitHeight, valueText.implicitHeight,
                             trailingLoader.height) + 24
    height: implicitHeight
    radius: height / 2
    color: Theme.surf3

    Text {
        id: keyText
        objectName: "key"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        text: row.k
        font.pixelSize: 13
        color: Theme.tx3
    }

    Loader {
        id: trailingLoader
        objectName: "trailing"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        function reload() {
            if (row.trailing == "")
                trailingLoader.source = ""
            else
                trailingLoader.setSource(row.trailing, row.trailingProperties)
        }
        Component.onCompleted: reload()
        Connections {
            target: row
            function onTrailingChanged() {
                trailingLoader.reload()
            }
        }
    }

    FitText {
        id: valueText
        objectName: "value"
        readonly property real rightEdge: trailingLoader.item ? trailingLoader.x - 12
                                                              : row.width - 16
        readonly property real leftEdge: keyText.x + keyText.implicitWidth + 12
                                         + (row.hasDot ? 8 + 12 : 0)
        availableWidth: Math.max(0, rightEdge - leftEdge)
        x: rightEdge - width
        anchors.verticalCenter: parent.verticalCenter
        text: row.v
        baseSize: 12.5
        font.weight: Font.Medium
        color: Theme.tx
        horizontalAlignment: Text.AlignRight
    }

    Rectangle {
        objectName: "dot"
        visible: row.hasDot
        width: 8
        height: 8
        radius: 4
        x: valueText.x + valueText.width - valueText.contentWidth - 12 - 8
        anchors.verticalCenter: parent.verticalCenter
        color: row.hasDot ? row.dot : "transparent"
    }
}
