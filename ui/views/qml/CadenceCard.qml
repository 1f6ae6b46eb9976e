import QtQuick
import QtQuick.Layouts
import Tideloom.Theme

// The digest cadence: one radio row per option, hairlines between them.
SettingsCard {
    id: card

    required property QtObject settings

    implicitHeight: options.implicitHeight + 16

    ColumnLayout {
        id: options
        x: 18
        y: 8
        width: parent.width - 36
        spacing: 0

        Repeater {
            model: card.settings.cadence

            ColumnLayout {
                id: option

                required property string value
                required property string label
                required property string desc
                required property bool selected
                required property bool first

                objectName: "cadence_" + value
                Layout.fillWidth: true
                spacing: 0

                Rectangle {
                    objectName: "cadenceDivider"
                    visible: !option.first
                    Layout.fillWidth: true
                    Layout.leftMargin: 27
                    Layout.preferredHeight: 1
                    color: Theme.borderHair
                }

                Item {
                    objectName: "cadenceOption"
                    Layout.fillWidth: true
                    implicitHeight: optionRow.implicitHeight + 22

                    RowLayout {
                        id: optionRow
                        x: 4
                        y: 11
                        width: parent.width - 8
                        spacing: 11

                        Rectangle {
                            objectName: "cadenceRadio"
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 1
                            Layout.preferredWidth: 16
                            Layout.preferredHeight: 16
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

                        ColumnLayout {
                            Layout.alignment: Qt.AlignTop
                            Layout.fillWidth: true
                            spacing: 0

                            UiText {
                                objectName: "cadenceLabel"
                                Layout.fillWidth: true
                                Layout.bottomMargin: 2
                                text: option.label
                                size: 13.5
                                font.weight: 600
                                wrapMode: Text.Wrap
                            }

                            UiText {
                                Layout.fillWidth: true
                                text: option.desc
                                size: 12
                                color: Theme.inkMuted
                                wrapMode: Text.Wrap
                            }
                        }
                    }

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }

                    TapHandler {
                        onTapped: card.settings.selectCadence(option.value)
                    }
                }
            }
        }
    }
}
