import QtQuick
import Tideloom.Theme

// The white card Settings groups its controls in. Put content in `data`-children and size it
// through the paddings.
Rectangle {
    radius: 12
    color: "white"
    border.width: 1
    border.color: Theme.cardBorder
}
