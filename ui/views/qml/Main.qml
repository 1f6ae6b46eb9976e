import QtQuick
import Tideloom.Theme
import Tideloom.App

// The application root: the name prompt alone, or the sidebar beside the active view with the
// detail panel over Triage.
Rectangle {
    id: page
    objectName: "page"
    color: Theme.bgPage

    Component.onCompleted: App.start()
    Component.onDestruction: App.teardown()

    // Sync every source now, from any view but the name prompt.
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: !App.showOnboarding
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

    Item {
        id: mainLayout
        objectName: "mainLayout"
        anchors.fill: parent
        visible: !App.showOnboarding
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
