import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Tideloom.Theme
import "theme"

// A small card on the Map, for looking only. A hub wears a ring; a loose card is dashed and
// faded.
Item {
    id: mapCard

    // mentionId, source, contextTitle, metaLine, hub, dashed
    property var card: null
    readonly property bool hub: card ? card.hub : false
    readonly property bool dashed: card ? card.dashed : false

    objectName: card ? "mapCard_" + card.mentionId : "mapCard"
    width: 220
    implicitHeight: content.implicitHeight + 24
    opacity: dashed ? 0.75 : 1

    // The hub's ring: 3 wide outside its border.
    Rectangle {
        visible: mapCard.hub
        anchors.fill: parent
        anchors.margins: -3
        radius: 15
        color: Theme.hubRing
    }

    SoftShadow {
        visible: !mapCard.hub
        anchors.fill: parent
        radius: 12
        offsetY: 1
        blur: 3
        color: Theme.mapCardShadow
    }

    Rectangle {
        objectName: "mapCardFrame"
        anchors.fill: parent
        radius: 12
        color: "white"
        border.width: mapCard.dashed ? 0 : 1
        border.color: mapCard.hub ? Theme.hubBorder : Theme.cardBorder
    }

    // A dashed border, which a Rectangle cannot draw.
    Shape {
        objectName: "mapCardDashes"
        visible: mapCard.dashed
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            id: dashes

            // The border runs along the middle of the outermost pixel row.
            readonly property real w: mapCard.width - 1
            readonly property real h: mapCard.height - 1
            readonly property real r: 11.5

            strokeColor: Theme.cardBorder
            strokeWidth: 1
            strokeStyle: ShapePath.DashLine
            dashPattern: [3, 3]
            fillColor: "transparent"
            startX: 0.5 + dashes.r
            startY: 0.5

            PathLine { x: 0.5 + dashes.w - dashes.r; y: 0.5 }
            PathArc { x: 0.5 + dashes.w; y: 0.5 + dashes.r; radiusX: dashes.r; radiusY: dashes.r }
            PathLine { x: 0.5 + dashes.w; y: 0.5 + dashes.h - dashes.r }
            PathArc { x: 0.5 + dashes.w - dashes.r; y: 0.5 + dashes.h; radiusX: dashes.r; radiusY: dashes.r }
            PathLine { x: 0.5 + dashes.r; y: 0.5 + dashes.h }
            PathArc { x: 0.5; y: 0.5 + dashes.h - dashes.r; radiusX: dashes.r; radiusY: dashes.r }
            PathLine { x: 0.5; y: 0.5 + dashes.r }
            PathArc { x: 0.5 + dashes.r; y: 0.5; radiusX: dashes.r; radiusY: dashes.r }
        }
    }

    ColumnLayout {
        id: content
        x: 14
        y: 12
        width: parent.width - 28
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 9

            SourceBadge {
                source: mapCard.card ? mapCard.card.source : ""
                size: mapCard.hub ? 24 : 22
                radius: 8
            }

            UiText {
                objectName: "mapCardTitle"
                Layout.fillWidth: true
                text: mapCard.card ? mapCard.card.contextTitle : ""
                size: mapCard.hub ? 13 : 12.5
                font.weight: mapCard.hub ? 700 : 600
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        UiText {
            objectName: "mapCardMeta"
            Layout.fillWidth: true
            text: mapCard.card ? mapCard.card.metaLine : ""
            size: 11.5
            color: Theme.inkMuted
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
