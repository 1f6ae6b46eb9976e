import QtQuick
import Tideloom.Theme

// The background of a sidebar navigation item: the active tint for the current view, and under
// the pointer the hover tint, which wins over the active one.
Rectangle {
    property bool active: false
    property bool hovered: false

    color: hovered ? Theme.navItemHover : active ? Theme.bgSidebarActive : "transparent"
}
