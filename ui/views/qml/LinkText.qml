import QtQuick
import Tideloom.Theme

// A quiet text link (Snooze, Dismiss).
UiText {
    id: link

    signal clicked

    size: 12
    color: Theme.inkMuted

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: link.clicked()
    }
}
