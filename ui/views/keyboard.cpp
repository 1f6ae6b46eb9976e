#include "ui/views/keyboard.h"

namespace tideloom::ui {

const QList<ShortcutLine> &shortcutLines() {
    static const QList<ShortcutLine> lines = {
        {QStringLiteral("J or ↓"), QStringLiteral("Next card"), KeyAction::Next},
        {QStringLiteral("K or ↑"), QStringLiteral("Previous card"), KeyAction::Previous},
        {QStringLiteral("Home"), QStringLiteral("First card"), KeyAction::First},
        {QStringLiteral("End"), QStringLiteral("Last card"), KeyAction::Last},
        {QStringLiteral("Enter or O"), QStringLiteral("Open the card"), KeyAction::Open},
        {QStringLiteral("R"), QStringLiteral("Reply to the card"), KeyAction::Reply},
        {QStringLiteral("Ctrl+Enter"), QStringLiteral("Send the reply"), KeyAction::Send},
        {QStringLiteral("S"), QStringLiteral("Snooze"), KeyAction::Snooze},
        {QStringLiteral("E or Delete"), QStringLiteral("Dismiss"), KeyAction::Dismiss},
        {QStringLiteral("Ctrl+Z"), QStringLiteral("Undo a snooze or dismiss"), KeyAction::Undo},
        {QStringLiteral("Esc"), QStringLiteral("Close"), KeyAction::Close},
        {QStringLiteral("G then T, or Ctrl+1"), QStringLiteral("Go to Triage"),
         KeyAction::ShowTriage},
        {QStringLiteral("G then M, or Ctrl+2"), QStringLiteral("Go to the Map"),
         KeyAction::ShowMap},
        {QStringLiteral("G then S, or Ctrl+3"), QStringLiteral("Go to Settings"),
         KeyAction::ShowSettings},
        {QStringLiteral("F1 or ?"), QStringLiteral("Show these shortcuts"), KeyAction::Help},
        {QStringLiteral("F5 or Ctrl+R"), QStringLiteral("Sync now"), KeyAction::None},
        {QStringLiteral("Tab, Shift+Tab"), QStringLiteral("Move between controls"),
         KeyAction::None},
        {QStringLiteral("Ctrl+W"), QStringLiteral("Hide the window"), KeyAction::None},
        {QStringLiteral("Ctrl+Q"), QStringLiteral("Quit Tideloom"), KeyAction::None},
    };
    return lines;
}

QString shortcutKeys(KeyAction action) {
    if (action == KeyAction::None)
        return {};
    for (const ShortcutLine &line : shortcutLines()) {
        if (line.action == action)
            return line.keys;
    }
    return {};
}

QString withShortcut(const QString &label, KeyAction action) {
    const QString keys = shortcutKeys(action);
    return keys.isEmpty() ? label : label + QStringLiteral(" (") + keys + QStringLiteral(")");
}

KeyAction KeyInterpreter::press(int key, Qt::KeyboardModifiers modifiers, const QString &text,
                                Clock::time_point now) {
    // Shift and the keypad flag do not change what a key means here; "?" is typed with Shift.
    const Qt::KeyboardModifiers held =
        modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const bool plain = held == Qt::NoModifier;
    const bool ctrlOnly = held == Qt::ControlModifier;
    const QString letter = plain ? text.toLower() : QString();

    // Modifier keys on their own (Shift on the way to "?") neither act nor end the prefix.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
        key == Qt::Key_Meta || key == Qt::Key_AltGr)
        return KeyAction::None;

    if (awaitingSecondKey(now)) {
        afterG_ = false;
        if (letter == QLatin1String("t"))
            return KeyAction::ShowTriage;
        if (letter == QLatin1String("m"))
            return KeyAction::ShowMap;
        if (letter == QLatin1String("s"))
            return KeyAction::ShowSettings;
        // Anything else counts as itself.
    }

    if (ctrlOnly) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return KeyAction::Send;
        case Qt::Key_1:
            return KeyAction::ShowTriage;
        case Qt::Key_2:
            return KeyAction::ShowMap;
        case Qt::Key_3:
            return KeyAction::ShowSettings;
        case Qt::Key_Z:
            return KeyAction::Undo;
        default:
            return KeyAction::None;
        }
    }
    if (!plain)
        return KeyAction::None;

    switch (key) {
    case Qt::Key_Down:
        return KeyAction::Next;
    case Qt::Key_Up:
        return KeyAction::Previous;
    case Qt::Key_Home:
        return KeyAction::First;
    case Qt::Key_End:
        return KeyAction::Last;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyAction::Open;
    case Qt::Key_Delete:
        return KeyAction::Dismiss;
    case Qt::Key_Escape:
        return KeyAction::Close;
    case Qt::Key_F1:
        return KeyAction::Help;
    default:
        break;
    }
    if (letter == QLatin1String("?"))
        return KeyAction::Help;
    if (letter.size() != 1)
        return KeyAction::None;
    switch (letter.at(0).unicode()) {
    case 'j':
        return KeyAction::Next;
    case 'k':
        return KeyAction::Previous;
    case 'o':
        return KeyAction::Open;
    case 'e':
        return KeyAction::Dismiss;
    case 's':
        return KeyAction::Snooze;
    case 'r':
        return KeyAction::Reply;
    case 'g':
        afterG_ = true;
        gPressedAt_ = now;
        return KeyAction::None;
    default:
        return KeyAction::None;
    }
}

int ShortcutsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(shortcutLines().size());
}

QVariant ShortcutsModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ShortcutLine &line = shortcutLines().at(index.row());
    switch (role) {
    case KeysRole:
        return line.keys;
    case DescriptionRole:
        return line.description;
    default:
        return {};
    }
}

QHash<int, QByteArray> ShortcutsModel::roleNames() const {
    return {{KeysRole, "keys"}, {DescriptionRole, "description"}};
}

} // namespace tideloom::ui
