import QtQuick
import QtQuick.Layouts
import Tideloom.Theme

// One source in Settings: its name and status, the Connect or Disconnect control, and the
// error of the last action under the card.
ColumnLayout {
    id: sourceRow

    required property QtObject row

    spacing: 0

    SettingsCard {
        Layout.fillWidth: true
        implicitHeight: line.implicitHeight + 32

        RowLayout {
            id: line
            x: 18
            width: parent.width - 36
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14

            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 0

                UiText {
                    objectName: "sourceName"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 2
                    text: sourceRow.row.name
                    size: 13.5
                    font.weight: 600
                    elide: Text.ElideRight
                }

                RowLayout {
                    spacing: 6

                    Rectangle {
                        objectName: "statusDot"
                        Layout.preferredWidth: 6
                        Layout.preferredHeight: 6
                        radius: 3
                        color: sourceRow.row.dotColor
                    }

                    UiText {
                        objectName: "statusText"
                        Layout.fillWidth: true
                        text: sourceRow.row.statusText
                        size: 12
                        color: Theme.inkMuted
                        elide: Text.ElideRight
                    }
                }
            }

            Rectangle {
                objectName: "sourceButton"
                implicitWidth: buttonLabel.implicitWidth + 28
                implicitHeight: buttonLabel.implicitHeight + 16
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

                HoverHandler {
                    cursorShape: sourceRow.row.clickable ? Qt.PointingHandCursor : Qt.ArrowCursor
                }

                TapHandler {
                    onTapped: sourceRow.row.click()
                }
            }
        }
    }

    UiText {
        objectName: "sourceError"
        Layout.fillWidth: true
        Layout.topMargin: 6
        visible: sourceRow.row.showError
        text: sourceRow.row.error
        size: 12
        color: Theme.overdue
        wrapMode: Text.Wrap
    }
}
