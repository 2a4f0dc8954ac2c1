import QtQuick
import Corva

// The first line of every tab.
Text {
    bottomPadding: 8
    font.pixelSize: 14
    font.weight: Font.DemiBold
    color: Theme.tx
}
