import QtQuick
import Tideloom.Theme
import Tideloom.App
import "theme"

// The application root: the name prompt alone, the data that cannot be opened alone, or the
// sidebar beside the active view with the detail panel over Triage.
Rectangle {
    id: page
    objectName: "page"
    color: Theme.bgPage

    Component.onCompleted: App.start()
    Component.onDestruction: App.teardown()

    // Sync every source now, from any view but the name prompt.
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: !App.showOnboarding && !App.hasDataProblem
        onActivated: App.sync.syncNow()
    }

    // Every key that no control takes comes here: the shortcuts of the whole window. Focus
    // that loses its item falls back to this scope, so the keys keep working.
    FocusScope {
        id: keyScope
        objectName: "keyScope"
        anchors.fill: parent
        focus: true
        Keys.onPressed: event => event.accepted = App.handleKey(event.key, event.modifiers,
                                                                event.text)

    Loader {
        objectName: "onboardingLoader"
        anchors.fill: parent
        active: App.showOnboarding
        sourceComponent: OnboardingPrompt {
            form: App.onboarding
        }
    }

    Loader {
        objectName: "dataProblemLoader"
        anchors.fill: parent
        active: App.hasDataProblem
        sourceComponent: Rectangle {
            objectName: "dataProblem"
            color: Theme.bgPage

            Column {
                anchors.centerIn: parent
                width: Math.min(560, parent.width - 80)
                spacing: 14

                UiText {
                    objectName: "dataProblemTitle"
                    width: parent.width
                    text: App.dataProblemTitle
                    size: 20
                    font.weight: 600
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                }

                UiText {
                    objectName: "dataProblemDetail"
                    width: parent.width
                    text: App.dataProblemDetail
                    size: 13.5
                    color: Theme.inkMuted
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    Item {
        id: mainLayout
        objectName: "mainLayout"
        anchors.fill: parent
        visible: !App.showOnboarding && !App.hasDataProblem
        clip: true

        Sidebar {
            id: sidebar
            objectName: "sidebar"
            width: 240
            height: parent.height
        }

        Item {
            id: viewArea
            objectName: "viewArea"
            x: sidebar.width
            width: parent.width - sidebar.width
            height: parent.height

            UiText {
                objectName: "loadingText"
                anchors.centerIn: parent
                visible: App.showLoadingText
                text: "Loading…"
                color: Theme.inkMuted
            }

            Loader {
                objectName: "triageLoader"
                anchors.fill: parent
                active: App.showTriage
                sourceComponent: TriageView {}
            }

            Loader {
                objectName: "mapLoader"
                anchors.fill: parent
                active: App.mapActive
                sourceComponent: MapView {}
            }

            Loader {
                objectName: "settingsLoader"
                anchors.fill: parent
                active: App.settingsActive
                sourceComponent: SettingsView {}
            }

            // "Snoozed — Undo": for a few seconds after a snooze or a dismiss.
            Rectangle {
                objectName: "undoBar"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 24
                visible: App.undoText !== "" && (App.triageActive || App.mapActive)
                implicitWidth: undoRow.implicitWidth + 32
                implicitHeight: undoRow.implicitHeight + 18
                radius: 10
                color: Theme.ink
                Accessible.role: Accessible.AlertMessage
                Accessible.name: App.undoText

                Row {
                    id: undoRow
                    anchors.centerIn: parent
                    spacing: 14

                    UiText {
                        objectName: "undoText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: App.undoText
                        size: 12.5
                        color: "white"
                    }

                    KeyButton {
                        objectName: "undoButton"
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: undoLabel.implicitWidth + 8
                        implicitHeight: undoLabel.implicitHeight + 4
                        name: "Undo"
                        tooltip: App.undoTooltip
                        ringRadius: 4
                        onPressed: App.undo()

                        UiText {
                            id: undoLabel
                            anchors.centerIn: parent
                            text: "Undo"
                            size: 12.5
                            font.weight: 600
                            color: Theme.accent
                        }
                    }
                }
            }
        }

        // One panel per opened mention: a new mention gets a new panel.
        Repeater {
            model: App.panel ? [App.panel] : []

            MentionDetailPanel {
                required property QtObject modelData

                width: mainLayout.width
                height: mainLayout.height
                panel: modelData
                sidebarWidth: sidebar.width
            }
        }
    }

        ShortcutsSheet {
            objectName: "shortcutsSheet"
            anchors.fill: parent
            visible: App.shortcutsOpen
        }
    }
}
