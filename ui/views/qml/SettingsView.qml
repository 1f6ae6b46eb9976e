import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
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
    contentHeight: page.implicitHeight + 60
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    component Heading: UiText {
        Layout.bottomMargin: 12
        size: 13
        font.weight: 600
        color: Theme.settingsHeading
    }

    ColumnLayout {
        id: page
        x: 36
        y: 30
        width: view.width - 36 - 48
        spacing: 0

        UiText {
            objectName: "settingsTitle"
            Layout.bottomMargin: 4
            text: "Settings"
            size: 22
            font.weight: 600
        }

        UiText {
            objectName: "settingsSubtitle"
            Layout.fillWidth: true
            Layout.bottomMargin: 28
            text: "Connect your tools and set how gentle you want this to be."
            size: 13.5
            color: Theme.inkMuted
            wrapMode: Text.Wrap
        }

        RowLayout {
            id: columns
            Layout.fillWidth: true
            spacing: 36

            // Shares of 1.2 and 1 of the width left after the gap.
            readonly property real share: (width - spacing) / 2.2

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: columns.share * 1.2
                Layout.maximumWidth: columns.share * 1.2
                Layout.minimumWidth: 0
                spacing: 0

                Heading {
                    text: "Connected sources"
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10

                    Repeater {
                        model: view.settings.sources

                        SourceRow {
                            required property QtObject modelData
                            required property int index

                            Layout.fillWidth: true
                            objectName: "sourceRow_" + modelData.connectorId
                            row: modelData
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: columns.share
                Layout.maximumWidth: columns.share
                Layout.minimumWidth: 0
                spacing: 0

                Heading {
                    text: "How gentle should this be?"
                }

                CadenceCard {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 20
                    settings: view.settings
                }

                Heading {
                    text: "Quiet hours"
                }

                QuietHoursCard {
                    Layout.fillWidth: true
                    settings: view.settings
                }
            }
        }

        // Footer rule.
        Rectangle {
            objectName: "settingsFooterRule"
            Layout.fillWidth: true
            Layout.topMargin: 40
            Layout.bottomMargin: 18
            Layout.preferredHeight: 1
            color: Theme.borderHair
        }
    }
}
