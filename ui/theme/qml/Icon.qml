import QtQuick
import Tideloom.Theme

// One of the app's icons, drawn from its path data on a 24 by 24 canvas and scaled to `size`.
// `name`: "brand", "inbox", "map", "gear", "close", "spark", "slack", "outlook" or "jira".
// Each name, colour and size is painted once into a small image that every copy shares.
Item {
    id: icon

    property string name
    property real size: 16
    // Give the colour of the surrounding text; the brand mark, close and spark have their own.
    property color color: Theme.iconColor(name)

    implicitWidth: size
    implicitHeight: size

    Image {
        objectName: "iconImage"
        anchors.centerIn: parent
        width: icon.size
        height: icon.size
        sourceSize: Qt.size(Math.ceil(icon.size), Math.ceil(icon.size))
        source: Theme.iconSource(icon.name, icon.color)
        smooth: true
    }
}
