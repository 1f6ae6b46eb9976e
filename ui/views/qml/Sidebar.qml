import QtQuick
import QtQuick.Controls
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
                    id: sourceItem

                    required property string sourceId
                    required property string name
                    required property color dotColor
                    required property string mark
                    required property string markTip

                    objectName: "source_" + sourceId
                    Layout.fillWidth: true
                    spacing: 10

                    Rectangle {
                        Layout.preferredWidth: 8
                        Layout.preferredHeight: 8
                        radius: 4
                        color: parent.dotColor
                    }

                    UiText {
                        objectName: "sidebarSourceName"
                        Layout.fillWidth: true
                        text: parent.name
                        size: 13
                        color: Theme.sidebarSourceName
                        elide: Text.ElideRight
                    }

                    // How the source's syncs stand: a ring while syncing, a dot when fine, an
                    // exclamation mark when failing; the words in the tooltip.
                    Item {
                        objectName: "sourceMark_" + sourceItem.sourceId
                        property string mark: sourceItem.mark
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                        Layout.rightMargin: 4

                        Rectangle {
                            anchors.centerIn: parent
                            width: sourceItem.mark === "failing" ? 14 : 7
                            height: width
                            radius: width / 2
                            color: sourceItem.mark === "failing" ? Theme.overdue
                                 : sourceItem.mark === "fine" ? "#5fae7a" : "transparent"
                            border.width: sourceItem.mark === "syncing" ? 1.5 : 0
                            border.color: Theme.sidebarTextMuted
                        }

                        UiText {
                            anchors.centerIn: parent
                            visible: sourceItem.mark === "failing"
                            text: "!"
                            size: 10
                            font.weight: 700
                            color: "white"
                        }

                        HoverHandler {
                            id: markHover
                        }

                        ToolTip.visible: markHover.hovered
                        ToolTip.text: sourceItem.markTip
                        ToolTip.delay: 300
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
            Layout.fillWidth: true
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
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: App.userLabel
                elide: Text.ElideRight
                maximumLineCount: 1
                size: 12.5
                color: Theme.sidebarUserName
            }
        }
    }
}
