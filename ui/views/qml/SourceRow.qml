import QtQuick
import Tideloom.Theme
import "theme"

// One source in Settings: its name and status, the Connect or Disconnect control, and the
// error of the last action under the card.
Column {
    id: sourceRow

    required property QtObject row

    SettingsCard {
        width: sourceRow.width
        height: Math.max(texts.height, buttons.height) + 32

        Column {
            id: texts
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 36 - buttons.width - 14

            UiText {
                objectName: "sourceName"
                width: parent.width
                bottomPadding: 2
                text: sourceRow.row.name
                size: 13.5
                font.weight: 600
                elide: Text.ElideRight
            }

            Row {
                spacing: 6

                Rectangle {
                    objectName: "statusDot"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: sourceRow.row.dotColor
                }

                UiText {
                    objectName: "statusText"
                    width: Math.min(implicitWidth, texts.width - 12)
                    text: sourceRow.row.statusText
                    size: 12
                    color: Theme.inkMuted
                    elide: Text.ElideRight
                }
            }

            // When the source last synced, that it syncs now, or what went wrong.
            UiText {
                objectName: "syncText"
                visible: sourceRow.row.showSync && text !== ""
                width: parent.width
                topPadding: 3
                leftPadding: 12
                text: sourceRow.row.syncText
                size: 12
                color: sourceRow.row.syncFailing ? Theme.overdue : Theme.inkFaint
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 18
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            KeyButton {
                id: reconnectButton
                objectName: "reconnectButton"
                visible: sourceRow.row.showReconnect
                width: reconnectLabel.implicitWidth + 28
                height: reconnectLabel.implicitHeight + 16
                name: "Reconnect " + sourceRow.row.name
                ringRadius: 8
                onPressed: sourceRow.row.reconnect()

                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: Theme.accent

                    UiText {
                        id: reconnectLabel
                        anchors.centerIn: parent
                        text: "Reconnect"
                        size: 12.5
                        font.weight: 600
                        color: "white"
                    }
                }
            }

            KeyButton {
                id: button
                objectName: "sourceButton"
                width: buttonLabel.implicitWidth + 28
                height: buttonLabel.implicitHeight + 16
                name: sourceRow.row.buttonName
                pressable: sourceRow.row.clickable
                ringRadius: 8
                onPressed: sourceRow.row.click()

                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: sourceRow.row.connected ? Theme.disconnectBg : Theme.accent
                    opacity: sourceRow.row.busy ? 0.6 : 1

                UiText {
                    id: buttonLabel
                    objectName: "sourceButtonLabel"
                    anchors.centerIn: parent
                    text: sourceRow.row.buttonText
                    size: 12.5
                    font.weight: 600
                    color: sourceRow.row.connected ? Theme.disconnectText : "white"
                }
                }
            }
        }
    }

    UiText {
        objectName: "sourceError"
        width: sourceRow.width
        topPadding: 6
        visible: sourceRow.row.showError
        text: sourceRow.row.error
        size: 12
        color: Theme.overdue
        wrapMode: Text.Wrap
    }
}
