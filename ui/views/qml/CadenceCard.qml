import QtQuick
import Tideloom.Theme
import "theme"

// The digest cadence: one radio row per option, hairlines between them.
SettingsCard {
    id: card

    required property QtObject settings

    height: options.height + 16

    Column {
        id: options
        x: 18
        y: 8
        width: parent.width - 36

        Repeater {
            model: card.settings.cadence

            Column {
                id: option

                required property string value
                required property string label
                required property string desc
                required property bool selected
                required property bool first

                objectName: "cadence_" + value
                width: options.width

                Rectangle {
                    objectName: "cadenceDivider"
                    visible: !option.first
                    x: 27
                    width: parent.width - 27
                    height: 1
                    color: Theme.borderHair
                }

                KeyButton {
                    objectName: "cadenceOption"
                    width: parent.width
                    height: optionRow.height + 22
                    role: Accessible.RadioButton
                    name: option.label
                    Accessible.description: option.desc
                    checkable: true
                    checked: option.selected
                    ringRadius: 8
                    onPressed: card.settings.selectCadence(option.value)

                    Row {
                        id: optionRow
                        x: 4
                        y: 11
                        spacing: 11

                        Rectangle {
                            objectName: "cadenceRadio"
                            y: 1
                            width: 16
                            height: 16
                            radius: 8
                            color: "transparent"
                            border.width: 1.5
                            border.color: option.selected ? Theme.accent : Theme.radioBorder

                            Rectangle {
                                anchors.centerIn: parent
                                visible: option.selected
                                width: 8
                                height: 8
                                radius: 4
                                color: Theme.accent
                            }
                        }

                        Column {
                            width: option.width - 8 - 16 - 11

                            UiText {
                                objectName: "cadenceLabel"
                                width: parent.width
                                bottomPadding: 2
                                text: option.label
                                size: 13.5
                                font.weight: 600
                                wrapMode: Text.Wrap
                            }

                            UiText {
                                width: parent.width
                                text: option.desc
                                size: 12
                                color: Theme.inkMuted
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
        }
    }
}
