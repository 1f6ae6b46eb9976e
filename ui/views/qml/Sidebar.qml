import QtQuick
import QtQuick.Layouts
import Tideloom.Theme
import Tideloom.App
import "theme"

// The navigation column: brand, views, connected sources, settings and the user.
Rectangle {
    id: sidebar

    color: Theme.bgSidebar

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 18
        anchors.bottomMargin: 18
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 0

        RowLayout {
            objectName: "brandRow"
            spacing: 9

            Rectangle {
                objectName: "brandSquare"
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
                radius: 8
                color: Theme.accent

                Icon {
                    anchors.centerIn: parent
                    name: "brand"
                    size: 14
                    color: "white"
                }
            }

            UiText {
                objectName: "brandName"
                text: "Tideloom"
                size: 15
                font.weight: 600
                color: Theme.brandName
            }
        }

        ColumnLayout {
            spacing: 2

            NavItem {
                objectName: "navTriage"
                Layout.fillWidth: true
                icon: "inbox"
                label: "Triage"
                active: App.triageActive
                onClicked: App.selectView("triage")
            }

            NavItem {
                objectName: "navMap"
                Layout.fillWidth: true
                icon: "map"
                label: "Map"
                active: App.mapActive
                onClicked: App.selectView("map")
            }
        }

        ColumnLayout {
            objectName: "sourcesSection"
            visible: App.hasSources
            spacing: 0

            Rectangle {
                objectName: "sourcesDivider"
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                Layout.topMargin: 18
                Layout.bottomMargin: 18
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                color: Theme.sidebarDivider
            }

            UiText {
                objectName: "sourcesHeading"
                text: "Sources"
                size: 11
                font.weight: 600
                font.letterSpacing: 0.4
                font.capitalization: Font.AllUppercase
                color: Theme.sidebarTextMuted
            }

            Repeater {
                model: App.sources

                RowLayout {
                    required property string sourceId
                    required property string name
                    required property color dotColor

                    objectName: "source_" + sourceId
                    spacing: 10

                    Rectangle {
                        Layout.preferredWidth: 8
                        Layout.preferredHeight: 8
                        radius: 4
                        color: parent.dotColor
                    }

                    UiText {
                        objectName: "sidebarSourceName"
                        text: parent.name
                        size: 13
                        color: Theme.sidebarSourceName
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }

        NavItem {
            objectName: "navSettings"
            Layout.fillWidth: true
            icon: "gear"
            label: "Settings"
            active: App.settingsActive
            onClicked: App.selectView("settings")
        }

        RowLayout {
            objectName: "userRow"
            Layout.topMargin: 4
            spacing: 10

            Rectangle {
                objectName: "avatar"
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
                radius: 13
                color: Theme.avatar

                UiText {
                    objectName: "avatarInitials"
                    anchors.centerIn: parent
                    text: App.userInitials
                    size: 11
                    font.weight: 600
                    color: "white"
                }
            }

            UiText {
                objectName: "userLabel"
                text: App.userLabel
                size: 12.5
                color: Theme.sidebarUserName
            }
        }
    }
}
