import QtQuick
import QtQuick.Controls
import Tideloom.Theme
import Tideloom.App

// Sources to connect, and how gently Tideloom may interrupt. The view keeps its own copy of
// the preferences and writes every change at once; leaving the view drops it.
Flickable {
    id: view
    objectName: "settingsView"

    readonly property QtObject settings: App.createSettings(view)

    clip: true
    contentWidth: width
    contentHeight: page.height + 60
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    component Heading: UiText {
        width: parent.width
        bottomPadding: 12
        size: 13
        font.weight: 600
        color: Theme.settingsHeading
        wrapMode: Text.Wrap
    }

    Column {
        id: page
        x: 36
        y: 30
        width: view.width - 36 - 48

        UiText {
            objectName: "settingsTitle"
            bottomPadding: 4
            text: "Settings"
            size: 22
            font.weight: 600
        }

        UiText {
            objectName: "settingsSubtitle"
            width: parent.width
            bottomPadding: 28
            text: "Connect your tools and set how gentle you want this to be."
            size: 13.5
            color: Theme.inkMuted
            wrapMode: Text.Wrap
        }

        Row {
            id: columns
            width: parent.width
            spacing: 36

            // Shares of 1.2 and 1 of the width left after the gap.
            readonly property real share: Math.max(0, width - spacing) / 2.2

            Column {
                objectName: "sourcesColumn"
                width: columns.share * 1.2

                Heading {
                    text: "Connected sources"
                }

                Column {
                    width: parent.width
                    spacing: 10

                    Repeater {
                        model: view.settings.sources

                        SourceRow {
                            required property QtObject modelData

                            objectName: "sourceRow_" + modelData.connectorId
                            width: parent.width
                            row: modelData
                        }
                    }
                }
            }

            // Shown once the stored preferences are read: until then the cards would offer the
            // defaults as if they were the user's choices.
            Column {
                objectName: "gentleColumn"
                width: columns.share
                opacity: view.settings.loaded ? 1 : 0
                enabled: view.settings.loaded

                Heading {
                    text: "How gentle should this be?"
                }

                CadenceCard {
                    width: parent.width
                    settings: view.settings
                }

                Item {
                    width: 1
                    height: 20
                }

                Heading {
                    text: "Quiet hours"
                }

                QuietHoursCard {
                    width: parent.width
                    settings: view.settings
                }

                Item {
                    width: 1
                    height: 20
                }

                Heading {
                    text: "At login"
                }

                LoginCard {
                    width: parent.width
                    settings: view.settings
                }

                Item {
                    width: 1
                    height: 20
                }

                Heading {
                    text: "Your name"
                }

                NameCard {
                    width: parent.width
                    settings: view.settings
                }
            }
        }

        Item {
            width: 1
            height: 40
        }

        Rectangle {
            objectName: "settingsFooterRule"
            width: parent.width
            height: 1
            color: Theme.borderHair
        }

        Item {
            width: 1
            height: 18
        }
    }
}
