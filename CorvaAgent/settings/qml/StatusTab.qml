import QtQuick
import QtQuick.Window
import Corva

// The agent's live state, read from the model whenever it changes.
Column {
    id: tab

    required property AppModel app
    required property SettingsBridge actions

    objectName: "statusTab"
    spacing: 6

    // Time since `date` as a short text; `now` defaults to the present.
    function rel(date, now) {
        const end = now === undefined ? Date.now() : now.getTime()
        const s = Math.trunc((end - date.getTime()) / 1000)
        if (s > 59)
            return qsTr("%1min ago").arg(String(Math.trunc(s / 60)))
        return qsTr("%1s ago").arg(String(s))
    }

    function hasDate(date) {
        return date instanceof Date && !isNaN(date.getTime())
    }

    // rel() again whenever `tick` changes.
    function relAt(date, tick) {
        return rel(date)
    }

    // "10s ago" grows older by itself: while the tab is on screen it is redrawn every second.
    // A hidden tab or a closed popover runs no timer.
    property double tick: 0
    Timer {
        objectName: "relativeTimeClock"
        interval: 1000
        repeat: true
        running: tab.visible && tab.Window.window !== null && tab.Window.window.visible
                 && tab.hasDate(tab.app.lastSync)
        onTriggered: tab.tick += 1
    }

    TabTitle {
        text: "Status"
    }

    PillRow {
        objectName: "trackingRow"
        width: tab.width
        k: qsTr("Tracking")
        v: tab.app.paused ? qsTr("Paused") : qsTr("Yes")
        dot: tab.app.paused ? Theme.yellow : Theme.green
    }

    PillRow {
        objectName: "windowAccessRow"
        width: tab.width
        k: qsTr("Window access")
        v: tab.app.accessibilityOK ? qsTr("Granted") : qsTr("Missing")
        dot: tab.app.accessibilityOK ? Theme.green : Theme.yellow
        trailing: tab.app.accessibilityOK ? "" : Qt.resolvedUrl("GrantButton.qml")
        trailingProperties: ({"actions": tab.actions})
    }

    PillRow {
        objectName: "serverRow"
        width: tab.width
        k: qsTr("Server")
        v: tab.app.serverReachable ? qsTr("Connected") : "Offline"
        dot: tab.app.serverReachable ? Theme.green : Theme.inactive
    }

    PillRow {
        objectName: "pendingRow"
        width: tab.width
        k: qsTr("Pending upload")
        v: String(tab.app.pending)
    }

    PillRow {
        objectName: "lastSyncRow"
        width: tab.width
        k: qsTr("Last sync")
        v: tab.hasDate(tab.app.lastSync) ? tab.relAt(tab.app.lastSync, tab.tick) : qsTr("never")
    }
}
