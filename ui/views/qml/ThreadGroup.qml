import QtQuick
import Tideloom.Theme

// One thread on the Map: the hub card, and under it the later members, indented behind a line.
Column {
    id: group
    objectName: "threadGroup"

    // Card maps of the members, the hub first.
    property var cards: []
    // Whether the current card of the group shows its keyboard ring.
    property bool showRings: false

    width: 220
    spacing: 14

    MapCard {
        visible: group.cards.length > 0
        card: group.cards.length > 0 ? group.cards[0] : null
        showRing: current && group.showRings
    }

    Item {
        objectName: "threadMembers"
        visible: group.cards.length > 1
        width: 220
        height: members.height

        Rectangle {
            objectName: "threadLine"
            x: 20
            width: 2
            height: members.height
            color: Theme.borderHair
        }

        Column {
            id: members
            x: 42
            spacing: 14

            Repeater {
                model: group.cards.slice(1)

                MapCard {
                    required property var modelData
                    card: modelData
                    showRing: current && group.showRings
                }
            }
        }
    }
}
