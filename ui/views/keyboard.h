#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <Qt>
#include <chrono>

namespace tideloom::ui {

// What a key press asks for, whichever key it was.
enum class KeyAction {
    None,
    Next,
    Previous,
    First,
    Last,
    Open,
    Dismiss,
    Snooze,
    Reply,
    Send,
    Close,
    ShowTriage,
    ShowMap,
    ShowSettings,
    Help,
    Undo,
};

// One line of the "Keyboard shortcuts" sheet.
struct ShortcutLine {
    QString keys;        // as the sheet and tooltips write them: "J or ↓"
    QString description; // what they do
    KeyAction action = KeyAction::None;
};
// Every shortcut, in the order the sheet lists them. The window's own Ctrl+Q and Ctrl+W are
// listed too (without an action here: the window handles them).
const QList<ShortcutLine> &shortcutLines();
// The keys of an action as the sheet writes them; empty for an action without keys.
QString shortcutKeys(KeyAction action);
// A control's label with its keys, for its tooltip: "Snooze (S)".
QString withShortcut(const QString &label, KeyAction action);

// Turns key presses into actions. Single letters and the "g" prefix (g then t, m or s) only
// count without Ctrl, Alt or Meta; the prefix waits for exactly one more key, for at most
// `kSecondKeyWindow` (a "g" typed and forgotten does not turn a later "s" into Settings).
class KeyInterpreter {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kSecondKeyWindow{1500};

    KeyAction press(int key, Qt::KeyboardModifiers modifiers, const QString &text,
                    Clock::time_point now = Clock::now());
    bool awaitingSecondKey(Clock::time_point now = Clock::now()) const {
        return afterG_ && now - gPressedAt_ <= kSecondKeyWindow;
    }

  private:
    bool afterG_ = false;
    Clock::time_point gPressedAt_;
};

// The sheet's lines as a list model.
class ShortcutsModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Roles {
        KeysRole = Qt::UserRole + 1,
        DescriptionRole,
    };
    Q_ENUM(Roles)

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace tideloom::ui
