import QtQuick
import QtQuick.Layouts
import Tideloom.Theme

// A rounded square in a source's tint holding its glyph. Give `radius` to override the default
// corner of 0.32 × size. It keeps its size in a row.
Rectangle {
    id: badge

    property string source
    property real size: 24
    readonly property color foreground: Theme.sourceFg(source)

    implicitWidth: size
    implicitHeight: size
    Layout.minimumWidth: size
    Layout.minimumHeight: size
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    Layout.fillWidth: false
    Layout.fillHeight: false
    radius: 0.32 * size
    color: Theme.sourceBg(source)

    SourceGlyph {
        objectName: "sourceBadgeGlyph"
        anchors.centerIn: parent
        source: badge.source
        size: 0.55 * badge.size
        color: badge.foreground
    }
}
