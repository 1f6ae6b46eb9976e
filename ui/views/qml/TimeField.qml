import QtQuick
import QtQuick.Controls
import Tideloom.Theme
import Tideloom.App

// A 24-hour time of day, "HH:MM", edited through `field` (a quiet-hours time field), which
// decides what is stored, what is wrong and what the field shows again.
Column {
    id: timeField

    required property QtObject field
    property string accessibleName
    readonly property alias input: input

    spacing: 4

    TextField {
        id: input
        objectName: "timeInput"
        inputMask: "99:99"
        color: timeField.field.invalid ? Theme.overdue : Theme.ink
        font.family: Theme.fontUi
        font.pointSize: FontSizes.points(13)
        topPadding: 6
        bottomPadding: 6
        leftPadding: 8
        rightPadding: 8
        selectByMouse: true
        Accessible.name: timeField.accessibleName
        Accessible.description: timeField.field.hint
        onTextEdited: timeField.field.edit(text)
        onEditingFinished: timeField.field.finish()
        Component.onCompleted: text = timeField.field.text

        Connections {
            target: timeField.field
            function onTextReset() {
                input.text = timeField.field.text
            }
        }

        background: Rectangle {
            radius: 7
            color: "white"
            border.width: input.activeFocus || timeField.field.invalid ? 2 : 1
            border.color: timeField.field.invalid ? Theme.overdue
                                                  : input.activeFocus ? Theme.accent
                                                                      : Theme.cardBorder
        }
    }

    UiText {
        objectName: "timeHint"
        visible: timeField.field.invalid
        text: timeField.field.hint
        size: 11.5
        color: Theme.overdue
    }
}
