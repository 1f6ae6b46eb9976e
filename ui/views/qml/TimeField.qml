import QtQuick
import QtQuick.Controls
import Tideloom.Theme
import Tideloom.App

// A 24-hour time of day, "HH:MM". It shows the stored value when it appears and when the
// stored preferences arrive, unless the user has typed in it by then: the typing is their own.
TextField {
    id: field

    required property QtObject settings
    // The value to show: read when the field appears and when the preferences are loaded.
    property string initialText

    signal edited(string fieldText)

    property bool typedIn: false

    inputMask: "99:99"
    color: Theme.ink
    font.family: Theme.fontUi
    font.pointSize: FontSizes.points(13)
    topPadding: 6
    bottomPadding: 6
    leftPadding: 8
    rightPadding: 8
    selectByMouse: true
    onTextEdited: {
        typedIn = true
        edited(text)
    }
    Component.onCompleted: text = initialText

    Connections {
        target: field.settings
        function onPreferencesLoaded() {
            if (!field.typedIn)
                field.text = field.initialText
        }
    }

    background: Rectangle {
        radius: 7
        color: "white"
        border.width: 1
        border.color: Theme.cardBorder
    }
}
