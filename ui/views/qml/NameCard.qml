import QtQuick
import QtQuick.Controls
import Tideloom.Theme
import Tideloom.App

// The name Tideloom greets the user by. Enter, or leaving the field, stores a changed name.
Column {
    id: nameCard

    required property QtObject settings

    spacing: 6

    SettingsCard {
        width: nameCard.width
        height: nameInput.height + 32

        TextField {
            id: nameInput
            objectName: "settingsNameField"
            x: 18
            y: 16
            width: parent.width - 36
            color: Theme.ink
            font.family: Theme.fontUi
            font.pointSize: FontSizes.points(13.5)
            topPadding: 6
            bottomPadding: 6
            leftPadding: 8
            rightPadding: 8
            selectByMouse: true
            placeholderText: "Your name"
            Accessible.name: "Your name"
            placeholderTextColor: Theme.inkFaint
            text: nameCard.settings.userName
            onEditingFinished: nameCard.settings.commitName(text)

            Connections {
                target: nameCard.settings
                function onNameReset() {
                    nameInput.text = nameCard.settings.userName
                }
            }

            background: Rectangle {
                radius: 7
                color: "white"
                border.width: nameInput.activeFocus ? 2 : 1
                border.color: nameInput.activeFocus ? Theme.accent : Theme.cardBorder
            }
        }
    }

    UiText {
        objectName: "settingsNameError"
        width: nameCard.width
        visible: App.nameError !== ""
        text: App.nameError
        size: 12
        color: Theme.overdue
        wrapMode: Text.Wrap
    }
}
