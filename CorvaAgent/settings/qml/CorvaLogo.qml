import QtQuick
import QtQuick.Shapes
import Corva

// The mark, stroked in `color` inside a size x size square; the line thickens with the size.
Item {
    id: logo

    property real size: 26
    property color color: Theme.accent
    readonly property real strokeWidth: size * 2.4 / 24

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: logo.color
            strokeWidth: logo.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            miterLimit: 10
            strokeStyle: ShapePath.SolidLine
            PathPolyline {
                path: CorvaShape.pointsIn(Qt.rect(0, 0, logo.size, logo.size))
            }
        }
    }
}
