import QtQuick
import Tideloom.Theme

// A card's first line: the title, then the byline ("· " and the author), on one baseline when both fit;
// otherwise the author part wraps onto its own line, 6 below.
Item {
    id: line

    property string title
    property string byline
    readonly property bool together: titleText.implicitWidth + 6 + authorText.implicitWidth <= width

    implicitWidth: titleText.implicitWidth + 6 + authorText.implicitWidth
    implicitHeight: together ? Math.max(titleText.height, authorText.y + authorText.height)
                             : authorText.y + authorText.height

    UiText {
        id: titleText
        objectName: "cardTitle"
        width: Math.min(implicitWidth, line.width)
        text: line.title
        size: 13.5
        font.weight: 600
        wrapMode: Text.Wrap
    }

    UiText {
        id: authorText
        objectName: "cardAuthor"
        x: line.together ? titleText.width + 6 : 0
        y: line.together ? titleText.baselineOffset - baselineOffset : titleText.height + 6
        width: Math.min(implicitWidth, line.width)
        text: line.byline
        size: 12
        color: Theme.inkFaint
        wrapMode: Text.Wrap
    }
}
