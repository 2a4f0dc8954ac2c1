import QtQuick
import Corva

// The popover's content: the sign-in gate until the settings are unlocked, then the tabs.
Rectangle {
    id: root

    required property AppModel app
    required property SettingsBridge actions

    property alias gateEmail: emailField.text
    property alias gatePassword: passwordField.text
    property string gateError: ""
    property bool gateBusy: false
    // Follows app.settingsUnlocked from a signal handler rather than a binding: the tabs are
    // built while the model's change signal is still being delivered, and a binding that
    // builds them would be notified again from inside itself.
    property bool unlocked: false
    Component.onCompleted: {
        unlocked = app.settingsUnlocked
        emailField.input.forceActiveFocus()
    }
    Connections {
        target: root.app
        function onChanged() {
            root.unlocked = root.app.settingsUnlocked
        }
    }

    // Raw texts: spaces count as content.
    readonly property bool canSignIn: !gateBusy && gateEmail.length > 0
                                      && gatePassword.length > 0

    width: 380
    height: unlocked ? (tabsLoader.item ? (tabsLoader.item as Item).implicitHeight : 0)
                                 : gate.implicitHeight + 52
    color: Theme.surf

    function unlock() {
        if (!canSignIn)
            return
        gateBusy = true
        gateError = ""
        actions.signIn(gateEmail, gatePassword)
    }

    Keys.onReturnPressed: unlock()
    Keys.onEnterPressed: unlock()
    // Escape dismisses the popover, from the fields as well (they pass the key on).
    Keys.onEscapePressed: Window.window.close()

    Connections {
        target: root.actions
        function onSignInDone(ok, message) {
            root.gateBusy = false
            // The password has done its work: it must not wait in the gate for whoever opens
            // it next (after a disconnect that needs no authorization).
            if (ok)
                root.gatePassword = ""
            if (!ok) {
                // A failure always says something, also when it came without a message.
                root.gateError = (typeof message === "string" && message.length > 0)
                                 ? message : qsTr("Could not sign in.")
            }
        }
    }

    Column {
        id: gate
        objectName: "gate"
        visible: !root.unlocked
        x: 26
        y: 26
        width: root.width - 52
        spacing: 0

        Row {
            spacing: 10
            bottomPadding: 12
            CorvaLogo {
                anchors.verticalCenter: parent.verticalCenter
                size: 26
                color: Theme.accent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Corvane"
                font.pixelSize: 19
                font.weight: Font.DemiBold
                color: Theme.tx
            }
        }

        Text {
            objectName: "gateExplanation"
            width: parent.width
            bottomPadding: 20
            wrapMode: Text.Wrap
            text: qsTr("Sign in with your company account to unlock the configuration. This computer enrolls itself in your organization.")
            font.pixelSize: 13
            color: Theme.tx2
        }

        PillField {
            id: emailField
            objectName: "emailField"
            width: parent.width
            label: "E-mail"
            placeholder: "name@company.com"
            onAccepted: root.unlock()
        }

        PillField {
            id: passwordField
            objectName: "passwordField"
            width: parent.width
            label: qsTr("Password")
            placeholder: "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"
            secure: true
            onAccepted: root.unlock()
        }

        Text {
            objectName: "gateError"
            visible: root.gateError !== ""
            width: parent.width
            bottomPadding: 8
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.gateError
            font.pixelSize: 12
            color: Theme.red
        }

        Item {
            id: signInButton
            objectName: "signInButton"
            width: parent.width
            height: signInTitle.implicitHeight + 26
            enabled: root.canSignIn

            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Theme.accent
                opacity: signInButton.enabled ? 1 : 0.5
            }
            Text {
                id: signInTitle
                objectName: "signInTitle"
                anchors.centerIn: parent
                text: root.gateBusy ? qsTr("Signing in…") : qsTr("Sign in and enroll this computer")
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.onAccent
                Accessible.ignored: true  // the button says it
            }
            PressArea {
                radius: height / 2
                Accessible.name: signInTitle.text
                onActivated: root.unlock()
            }
        }

        Text {
            id: signUpLink
            objectName: "signUpLink"
            width: parent.width
            topPadding: 14
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("No account? Create one on the website")
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Theme.accent
            Accessible.ignored: true  // the link says it
            PressArea {
                // The ring hugs the words, not the whole width the link may be clicked on.
                ringBounds: Qt.rect((signUpLink.width - signUpLink.contentWidth) / 2,
                                    signUpLink.topPadding, signUpLink.contentWidth,
                                    signUpLink.contentHeight)
                radius: 4
                Accessible.role: Accessible.Link
                Accessible.name: signUpLink.text
                onActivated: root.actions.openSignUp()
            }
        }
    }

    // A new set of tabs for every unlock, so it always opens on Connection.
    Loader {
        id: tabsLoader
        objectName: "tabsLoader"
        width: root.width
    }
    onUnlockedChanged: {
        if (unlocked)
            tabsLoader.setSource(Qt.resolvedUrl("SettingsTabs.qml"),
                                 {"app": root.app, "actions": root.actions})
        else {
            tabsLoader.source = ""
            // Back on the gate (a disconnect, a close): where the gate puts the focus.
            emailField.input.forceActiveFocus()
        }
    }

    // The edge: without a shadow from the window manager, a dark popover on a dark desktop
    // would have none. One pixel in the desktop theme's separator colour, above the content.
    SystemPalette {
        id: desktopPalette
    }
    Rectangle {
        objectName: "popoverBorder"
        anchors.fill: parent
        z: 1000
        color: "transparent"
        border.width: 1
        border.color: desktopPalette.mid
    }
}
