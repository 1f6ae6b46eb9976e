import QtQuick
import Tideloom.Theme
import "theme"

// Quiet hours: on or off, and from when to when.
SettingsCard {
    id: card

    required property QtObject settings

    height: body.height + 32

    Column {
        id: body
        x: 18
        y: 16
        width: parent.width - 36
        spacing: 12

        Item {
            width: parent.width
            height: Math.max(texts.height, track.height)

            Column {
                id: texts
                width: parent.width - track.width - 14

                UiText {
                    objectName: "quietTitle"
                    width: parent.width
                    bottomPadding: 2
                    text: card.settings.quietTitle
                    size: 13.5
                    font.weight: 600
                    wrapMode: Text.Wrap
                }

                UiText {
                    objectName: "quietSubtitle"
                    width: parent.width
                    text: card.settings.quietSubtitle
                    size: 12
                    color: Theme.inkMuted
                    wrapMode: Text.Wrap
                }
            }

            KeyButton {
                id: track
                objectName: "quietSwitch"
                anchors.right: parent.right
                width: 38
                height: 22
                role: Accessible.CheckBox
                name: "Quiet hours"
                checkable: true
                checked: card.settings.quietHoursEnabled
                ringRadius: 11
                onPressed: card.settings.toggleQuietHours()

                Rectangle {
                    anchors.fill: parent
                    radius: 11
                    color: card.settings.quietHoursEnabled ? Theme.accent : Theme.switchTrackOff
                }

                Rectangle {
                    objectName: "quietSwitchKnob"
                    x: card.settings.quietHoursEnabled ? 18 : 2
                    y: 2
                    width: 18
                    height: 18
                    radius: 9
                    color: "white"

                    Behavior on x {
                        EaseNumber {}
                    }
                }
            }
        }

        // Made afresh each time quiet hours are switched on, from the copy's values.
        Loader {
            objectName: "quietTimesLoader"
            active: card.settings.quietHoursEnabled
            visible: active

            sourceComponent: Row {
                objectName: "quietTimes"
                spacing: 10

                TimeField {
                    id: startField
                    objectName: "quietStart"
                    field: card.settings.startField
                    accessibleName: "Quiet hours start"
                }

                UiText {
                    y: (startField.input.height - height) / 2
                    text: "to"
                    size: 12
                    color: Theme.inkMuted
                }

                TimeField {
                    objectName: "quietEnd"
                    field: card.settings.endField
                    accessibleName: "Quiet hours end"
                }
            }
        }
    }
}
