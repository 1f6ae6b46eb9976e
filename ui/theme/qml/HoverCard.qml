import QtQuick
import QtQuick.Templates as T
import Tideloom.Theme

// A clickable card. Under the pointer its border eases to the hover colour and it lifts on a
// soft shadow. Set `contentItem` and the paddings; `clicked` fires anywhere on the card.
T.AbstractButton {
    id: card

    property color color: Theme.cardBg
    property color borderColor: Theme.cardBorder
    property real radius: 12

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    background: Item {
        SoftShadow {
            objectName: "hoverCardShadow"
            anchors.fill: parent
            radius: card.radius
            offsetY: 1
            blur: 4
            color: Theme.cardHoverShadow
            opacity: card.hovered ? 1 : 0
            Behavior on opacity { EaseNumber {} }
        }

        Rectangle {
            objectName: "hoverCardFrame"
            anchors.fill: parent
            radius: card.radius
            color: card.color
            border.width: 1
            border.color: card.hovered ? Theme.cardHoverBorder : card.borderColor
            Behavior on border.color { EaseColor {} }
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
