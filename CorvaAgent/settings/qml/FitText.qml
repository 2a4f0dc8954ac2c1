import QtQuick

// One line of text that shrinks down to 0.8 of its size when it does not fit the room it is
// given, and is then cut off with an ellipsis; it never wraps.
Text {
    id: t

    property real baseSize: 12.5
    property real availableWidth: 0

    readonly property int basePixels: Math.round(baseSize)
    readonly property int minimumPixels: Math.round(baseSize * 0.8)
    readonly property real fullWidth: metrics.advanceWidth

    TextMetrics {
        id: metrics
        text: t.text
        font.family: t.font.family
        font.weight: t.font.weight
        font.pixelSize: t.basePixels
    }

    font.pixelSize: fullWidth <= availableWidth || fullWidth <= 0
                    ? basePixels
                    : Math.max(minimumPixels, Math.floor(basePixels * availableWidth / fullWidth))
    width: Math.max(0, Math.min(Math.ceil(fullWidth) + 1, availableWidth))
    // What it shows may come from the server (the identity): never read as markup.
    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 1
    wrapMode: Text.NoWrap
}
