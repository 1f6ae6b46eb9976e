import QtQuick
import Tideloom.Theme
import "theme"

// Whether Tideloom starts, in the tray, when the user logs in.
SettingsCard {
    id: card

    required property QtObject settings

    height: row.height + 32

    Item {
        id: row
        x: 18
        y: 16
        width: parent.width - 36
        height: Math.max(texts.height, track.height)

        Column {
            id: texts
            width: parent.width - track.width - 14

            UiText {
                objectName: "loginTitle"
                width: parent.width
                bottomPadding: 2
                text: "Open Tideloom when I log in"
                size: 13.5
                font.weight: 600
                wrapMode: Text.Wrap
            }

            UiText {
                objectName: "loginSubtitle"
                width: parent.width
                text: card.settings.loginSubtitle
                size: 12
                color: Theme.inkMuted
                wrapMode: Text.Wrap
            }
        }

        Rectangle {
            id: track
            objectName: "loginSwitch"
            anchors.right: parent.right
            width: 38
            height: 22
            radius: 11
            color: card.settings.openAtLogin ? Theme.accent : Theme.switchTrackOff

            Rectangle {
                objectName: "loginSwitchKnob"
                x: card.settings.openAtLogin ? 18 : 2
                y: 2
                width: 18
                height: 18
                radius: 9
                color: "white"

                Behavior on x {
                    EaseNumber {}
                }
            }

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }

            TapHandler {
                onTapped: card.settings.toggleOpenAtLogin()
            }
        }
    }
}
