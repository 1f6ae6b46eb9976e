import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tideloom.Theme
import Tideloom.App

// The waiting mentions as a board: thread groups first, then the loose cards, wrapping in
// lines of 220-wide items. The lines are virtualised; the legend sticks to the bottom-left of
// the visible board.
Item {
    id: view

    readonly property QtObject map: App.map
    readonly property real boardPadding: 28

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 30
        anchors.rightMargin: 40
        anchors.bottomMargin: 24
        anchors.leftMargin: 36
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 22
            spacing: 0

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: 0

                UiText {
                    objectName: "mapTitle"
                    Layout.bottomMargin: 4
                    text: "Map"
                    size: 22
                    font.weight: 600
                }

                UiText {
                    objectName: "mapSubtitle"
                    Layout.fillWidth: true
                    text: "Mentions grouped by Slack thread — most things stand alone."
                    size: 13.5
                    color: Theme.inkMuted
                    wrapMode: Text.Wrap
                }
            }

            ViewToggle {
                Layout.alignment: Qt.AlignTop
            }
        }

        Rectangle {
            id: board
            objectName: "mapBoard"
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 14
            color: Theme.mapBoardBg
            border.width: 1
            border.color: Theme.borderHair

            ListView {
                id: lines
                objectName: "mapLines"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                model: view.map
                spacing: 40
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.AutoFlickIfNeeded
                contentWidth: Math.max(width, 2 * view.boardPadding + 220)
                // The keyboard walks the cards through the application root.
                keyNavigationEnabled: false
                activeFocusOnTab: true
                Accessible.role: Accessible.List
                Accessible.name: "Map of waiting mentions"
                Component.onCompleted: forceActiveFocus()

                Connections {
                    target: App
                    function onListFocusRequested() {
                        lines.forceActiveFocus()
                    }
                }

                Connections {
                    target: view.map
                    function onCurrentChanged() {
                        if (view.map.currentLine >= 0)
                            lines.positionViewAtIndex(view.map.currentLine, ListView.Contain)
                    }
                }
                ScrollBar.vertical: ScrollBar {}
                ScrollBar.horizontal: ScrollBar {}

                Binding {
                    target: view.map
                    property: "availableWidth"
                    value: lines.width - 2 * view.boardPadding
                }

                // The top padding; on an empty board also the room the empty text is centred in.
                header: Item {
                    width: lines.contentWidth
                    height: view.boardPadding
                            + (view.map.empty ? Math.max(0, lines.height - 2 * view.boardPadding) : 0)

                    UiText {
                        objectName: "mapEmpty"
                        visible: view.map.empty
                        x: view.boardPadding
                        width: lines.width - 2 * view.boardPadding
                        y: view.boardPadding
                        height: parent.height - view.boardPadding
                        text: "Nothing to map yet — once a few mentions share a Slack thread, they'll show up here connected."
                        size: 13.5
                        color: Theme.inkMuted
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }

                // Room for the legend in its place after the board's items, and the bottom padding.
                footer: Item {
                    width: lines.contentWidth
                    height: 24 + legend.height + view.boardPadding
                }

                delegate: Row {
                    required property var items

                    x: view.boardPadding
                    spacing: 40

                    Repeater {
                        id: lineItems

                        // A count, not the list: a line reused for other items of the same
                        // number keeps its board items and only hands them their new data.
                        model: parent.items.length
                        readonly property var items: parent.items

                        Loader {
                            id: boardItem

                            required property int index
                            readonly property var modelData: lineItems.items[index]

                            sourceComponent: modelData.kind === "group" ? groupComponent
                                                                        : looseComponent

                            Component {
                                id: groupComponent

                                ThreadGroup {
                                    cards: boardItem.modelData.cards
                                    showRings: lines.activeFocus || App.panel !== null
                                }
                            }

                            Component {
                                id: looseComponent

                                MapCard {
                                    card: boardItem.modelData.cards[0]
                                    showRing: current && (lines.activeFocus || App.panel !== null)
                                }
                            }
                        }
                    }
                }
            }

            MapLegend {
                id: legend
                objectName: "mapLegend"

                // Where the legend sits after the items, in board coordinates, unless that is
                // below or left of the visible board: then it sticks to its bottom-left edge.
                readonly property real naturalY: lines.footerItem
                                                 ? lines.y + lines.footerItem.y - lines.contentY + 24
                                                 : 0
                readonly property real naturalX: lines.x + view.boardPadding - lines.contentX

                x: Math.max(lines.x, naturalX)
                y: Math.min(naturalY, lines.y + lines.height - height)
            }
        }
    }
}
