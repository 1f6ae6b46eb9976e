import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tideloom.Theme
import Tideloom.App
import "theme"

// The first-start prompt for the name Tideloom greets the user by. It fills the window.
Rectangle {
    id: prompt

    required property QtObject form

    color: Theme.bgPage

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 80)
        spacing: 18

        Rectangle {
            objectName: "onboardingMark"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            radius: 13
            color: Theme.accent

            Icon {
                anchors.centerIn: parent
                name: "brand"
                size: 22
                color: "white"
            }
        }

        UiText {
            objectName: "onboardingTitle"
            Layout.alignment: Qt.AlignHCenter
            text: "Welcome to Tideloom"
            size: 20
            font.weight: 600
        }

        UiText {
            objectName: "onboardingText"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 320
            text: "What should we call you? This stays on your device — Tideloom has no account or sign-in."
            size: 13.5
            color: Theme.inkMuted
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        TextField {
            id: nameField
            objectName: "nameField"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 260
            focus: true
            Accessible.name: "Your name"
            horizontalAlignment: TextInput.AlignHCenter
            color: Theme.ink
            font.family: Theme.fontUi
            font.pointSize: FontSizes.points(14)
            topPadding: 10
            bottomPadding: 10
            leftPadding: 14
            rightPadding: 14
            text: prompt.form.text
            onTextEdited: prompt.form.text = text
            onAccepted: prompt.form.submit()
            Component.onCompleted: forceActiveFocus()

            background: Rectangle {
                radius: 9
                color: "white"
                border.width: 1
                border.color: Theme.cardBorder
            }

            // The control's own placeholder hides while a centred field has the focus; this
            // one shows whenever the field is empty, as the prompt needs.
            UiText {
                objectName: "namePlaceholder"
                anchors.centerIn: parent
                visible: nameField.length === 0 && nameField.preeditText === ""
                text: "Your name"
                size: 14
                color: Theme.inkFaint
            }
        }

        KeyButton {
            id: continueControl
            objectName: "continueButton"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: continueLabel.implicitWidth + 44
            implicitHeight: continueLabel.implicitHeight + 20
            name: prompt.form.continueLabel
            pressable: prompt.form.canSubmit
            ringRadius: 9
            onPressed: prompt.form.submit()

            Rectangle {
                anchors.fill: parent
                radius: 9
                color: prompt.form.filled ? Theme.accent : Theme.somedayBg
                opacity: prompt.form.busy ? 0.7 : 1

                UiText {
                    id: continueLabel
                    objectName: "continueLabel"
                    anchors.centerIn: parent
                    text: prompt.form.continueLabel
                    size: 13.5
                    font.weight: 600
                    color: prompt.form.filled ? "white" : Theme.inkMuted
                }
            }
        }

        UiText {
            objectName: "onboardingError"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 320
            visible: prompt.form.showError
            text: prompt.form.error
            size: 12.5
            color: Theme.overdue
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
