import QtQuick
import Tideloom.Theme
import "theme"

// A quiet text link (Snooze, Dismiss) that the keyboard reaches too.
KeyButton {
    id: link

    property string text

    name: link.text
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    ringRadius: 3

    UiText {
        id: label
        text: link.text
        size: 12
        color: Theme.inkMuted
    }
}
