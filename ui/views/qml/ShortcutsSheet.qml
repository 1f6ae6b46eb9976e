import QtQuick
import Tideloom.Theme
import Tideloom.App

// The "Keyboard shortcuts" sheet over the whole window. F1, ? or Escape close it, and so does
// a click beside it.
Item {
    id: sheet

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onClicked: App.setShortcutsOpen(false)
            onWheel: wheel => wheel.accepted = true
        }
    }

    Rectangle {
        id: card
        objectName: "shortcutsCard"
        anchors.centerIn: parent
        width: 420
        height: Math.min(sheet.height - 60, lines.implicitHeight + 48)
        radius: 12
        color: Theme.panelBg
        border.width: 1
        border.color: Theme.cardBorder
        Accessible.role: Accessible.Dialog
        Accessible.name: "Keyboard shortcuts"

        // Clicks on the card stay on it.
        MouseArea {
            anchors.fill: parent
        }

        Column {
            id: lines
            x: 24
            y: 22
            width: card.width - 48
            spacing: 8

            UiText {
                objectName: "shortcutsTitle"
                bottomPadding: 6
                text: "Keyboard shortcuts"
                size: 16
                font.weight: 600
            }

            Repeater {
                model: App.shortcuts

                Row {
                    required property string keys
                    required property string description

                    objectName: "shortcutLine"
                    width: lines.width
                    spacing: 12

                    UiText {
                        objectName: "shortcutKeys"
                        width: 150
                        text: parent.keys
                        size: 12.5
                        font.weight: 600
                        color: Theme.ink
                    }

                    UiText {
                        objectName: "shortcutDescription"
                        width: parent.width - 162
                        text: parent.description
                        size: 12.5
                        color: Theme.inkMuted
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
