import QtQuick
import QtQuick.Layouts
import Tideloom.Theme
import Tideloom.App
import "theme"

// A small card on the Map; a click opens its mention in the detail panel. A hub wears a ring;
// a loose card is dashed and faded.
Item {
    id: mapCard

    // mentionId, source, contextTitle, metaLine, hub, dashed
    property var card: null
    readonly property bool hub: card ? card.hub : false
    readonly property bool dashed: card ? card.dashed : false
    readonly property bool current: card ? card.current : false
    property bool showRing: current

    Accessible.role: Accessible.Button
    Accessible.name: card ? card.accessibleName : ""
    Accessible.selected: current
    Accessible.onPressAction: if (card) App.selectMention(card.mentionId)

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
    BorderImage {
        readonly property int edge: Theme.dashedFrameBorder(12)

        objectName: "mapCardDashes"
        visible: mapCard.dashed
        anchors.fill: parent
        border { left: edge; right: edge; top: edge; bottom: edge }
        horizontalTileMode: BorderImage.Round
        verticalTileMode: BorderImage.Round
        source: visible ? Theme.dashedFrameSource(12, Theme.cardBorder) : ""
    }

    FocusRing {
        objectName: "focusRing"
        visible: mapCard.showRing
        itemRadius: 12
        z: 1
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: if (mapCard.card) App.selectMention(mapCard.card.mentionId)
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
