import QtQuick
import Tideloom.Theme

// The mark of a source: its icon for Slack, Outlook, Jira and Confluence, otherwise its first
// letter in bold.
Item {
    id: glyph

    property string source
    property real size: 16
    property color color: Theme.ink

    readonly property string iconName: Theme.sourceGlyphIcon(source)

    implicitWidth: size
    implicitHeight: size

    Icon {
        objectName: "sourceGlyphIcon"
        anchors.centerIn: parent
        visible: glyph.iconName !== ""
        name: glyph.iconName
        size: glyph.size
        color: glyph.color
    }

    Text {
        objectName: "sourceGlyphLetter"
        anchors.centerIn: parent
        visible: glyph.iconName === ""
        text: Theme.sourceLetter(glyph.source)
        color: glyph.color
        font.family: Theme.fontUi
        font.pixelSize: Math.max(1, Math.round(glyph.size))
        font.weight: Font.Bold
    }
}
