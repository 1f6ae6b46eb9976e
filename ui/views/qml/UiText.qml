import QtQuick
import Tideloom.Theme
import Tideloom.App

// Text in the interface font. `size` is in logical pixels (fractions allowed); the colour is
// the body ink unless set.
Text {
    property real size: 16

    color: Theme.ink
    textFormat: Text.PlainText
    font.family: Theme.fontUi
    font.pointSize: FontSizes.points(size)
}
