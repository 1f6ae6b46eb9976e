import QtQuick
import Tideloom.Theme

// A small capitalised label over a part of the detail panel.
UiText {
    size: 11
    font.weight: 600
    font.letterSpacing: 0.3
    font.capitalization: Font.AllUppercase
    color: Theme.inkMuted
}
