#include "ui/views/keyboard.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>
#include <vector>

using namespace tideloom::ui;

namespace {

struct Press {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char *text;
};
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

TEST(KeyInterpreter, KeysAndSequencesBecomeActions) {
    struct Case {
        const char *what;
        std::vector<Press> presses;
        KeyAction last; // the action of the last press
    };
    const std::vector<Case> cases = {
        {"j", {{Qt::Key_J, kNone, "j"}}, KeyAction::Next},
        {"J with caps lock", {{Qt::Key_J, kNone, "J"}}, KeyAction::Next},
        {"Down", {{Qt::Key_Down, kNone, ""}}, KeyAction::Next},
        {"k", {{Qt::Key_K, kNone, "k"}}, KeyAction::Previous},
        {"Up", {{Qt::Key_Up, kNone, ""}}, KeyAction::Previous},
        {"Home", {{Qt::Key_Home, kNone, ""}}, KeyAction::First},
        {"End", {{Qt::Key_End, kNone, ""}}, KeyAction::Last},
        {"Return", {{Qt::Key_Return, kNone, "\r"}}, KeyAction::Open},
        {"keypad Enter", {{Qt::Key_Enter, Qt::KeypadModifier, "\r"}}, KeyAction::Open},
        {"o", {{Qt::Key_O, kNone, "o"}}, KeyAction::Open},
        {"e", {{Qt::Key_E, kNone, "e"}}, KeyAction::Dismiss},
        {"Delete", {{Qt::Key_Delete, kNone, ""}}, KeyAction::Dismiss},
        {"s", {{Qt::Key_S, kNone, "s"}}, KeyAction::Snooze},
        {"r", {{Qt::Key_R, kNone, "r"}}, KeyAction::Reply},
        {"Ctrl+Return", {{Qt::Key_Return, kCtrl, "\r"}}, KeyAction::Send},
        {"Ctrl+keypad Enter", {{Qt::Key_Enter, kCtrl | Qt::KeypadModifier, ""}}, KeyAction::Send},
        {"Escape", {{Qt::Key_Escape, kNone, "\x1b"}}, KeyAction::Close},
        {"Ctrl+1", {{Qt::Key_1, kCtrl, "1"}}, KeyAction::ShowTriage},
        {"Ctrl+2", {{Qt::Key_2, kCtrl, "2"}}, KeyAction::ShowMap},
        {"Ctrl+3", {{Qt::Key_3, kCtrl, "3"}}, KeyAction::ShowSettings},
        {"Ctrl+Z", {{Qt::Key_Z, kCtrl, "\x1a"}}, KeyAction::Undo},
        {"F1", {{Qt::Key_F1, kNone, ""}}, KeyAction::Help},
        {"? typed with Shift",
         {{Qt::Key_Shift, kShift, ""}, {Qt::Key_Question, kShift, "?"}},
         KeyAction::Help},
        {"g then t", {{Qt::Key_G, kNone, "g"}, {Qt::Key_T, kNone, "t"}}, KeyAction::ShowTriage},
        {"g then m", {{Qt::Key_G, kNone, "g"}, {Qt::Key_M, kNone, "m"}}, KeyAction::ShowMap},
        {"g then s goes to Settings, not Snooze",
         {{Qt::Key_G, kNone, "g"}, {Qt::Key_S, kNone, "s"}},
         KeyAction::ShowSettings},
        {"g then j is j", {{Qt::Key_G, kNone, "g"}, {Qt::Key_J, kNone, "j"}}, KeyAction::Next},
        {"g, j, then s snoozes",
         {{Qt::Key_G, kNone, "g"}, {Qt::Key_J, kNone, "j"}, {Qt::Key_S, kNone, "s"}},
         KeyAction::Snooze},
        {"t alone does nothing", {{Qt::Key_T, kNone, "t"}}, KeyAction::None},
        {"Ctrl+J is not j", {{Qt::Key_J, kCtrl, "\n"}}, KeyAction::None},
        {"Alt+E is not e", {{Qt::Key_E, Qt::AltModifier, "e"}}, KeyAction::None},
        {"Ctrl+S is not s", {{Qt::Key_S, kCtrl, "\x13"}}, KeyAction::None},
        {"Ctrl+G does not start g",
         {{Qt::Key_G, kCtrl, ""}, {Qt::Key_T, kNone, "t"}},
         KeyAction::None},
        {"Shift+Down still moves", {{Qt::Key_Down, kShift, ""}}, KeyAction::Next},
    };
    for (const Case &c : cases) {
        KeyInterpreter keys;
        KeyAction action = KeyAction::None;
        for (const Press &p : c.presses)
            action = keys.press(p.key, p.modifiers, QString::fromLatin1(p.text));
        EXPECT_EQ(int(action), int(c.last)) << c.what;
    }

    // "g" is taken (it waits for its second key) though it does nothing yet.
    KeyInterpreter keys;
    EXPECT_EQ(int(keys.press(Qt::Key_G, kNone, QStringLiteral("g"))), int(KeyAction::None));
    EXPECT_TRUE(keys.awaitingSecondKey());
    keys.press(Qt::Key_X, kNone, QStringLiteral("x"));
    EXPECT_FALSE(keys.awaitingSecondKey());
}

// The second key of "g" counts only soon after it; later the key means itself.
TEST(KeyInterpreter, TheGPrefixLapsesAfterItsWindow) {
    using Clock = KeyInterpreter::Clock;
    const Clock::time_point start{};
    struct Case {
        std::chrono::milliseconds later;
        KeyAction action;
    };
    const std::vector<Case> cases = {
        {std::chrono::milliseconds(200), KeyAction::ShowSettings},
        {KeyInterpreter::kSecondKeyWindow, KeyAction::ShowSettings},
        {KeyInterpreter::kSecondKeyWindow + std::chrono::milliseconds(1), KeyAction::Snooze},
        {std::chrono::seconds(30), KeyAction::Snooze},
    };
    for (const Case &c : cases) {
        KeyInterpreter keys;
        keys.press(Qt::Key_G, kNone, QStringLiteral("g"), start);
        EXPECT_EQ(keys.awaitingSecondKey(start + c.later),
                  c.action == KeyAction::ShowSettings)
            << c.later.count() << " ms";
        EXPECT_EQ(int(keys.press(Qt::Key_S, kNone, QStringLiteral("s"), start + c.later)),
                  int(c.action))
            << c.later.count() << " ms";
        EXPECT_FALSE(keys.awaitingSecondKey(start + c.later));
    }
}

TEST(Shortcuts, TheSheetListsEveryActionAndTooltipsNameTheirKeys) {
    for (KeyAction action :
         {KeyAction::Next, KeyAction::Previous, KeyAction::First, KeyAction::Last, KeyAction::Open,
          KeyAction::Dismiss, KeyAction::Snooze, KeyAction::Reply, KeyAction::Send,
          KeyAction::Close, KeyAction::ShowTriage, KeyAction::ShowMap, KeyAction::ShowSettings,
          KeyAction::Help, KeyAction::Undo})
        EXPECT_FALSE(shortcutKeys(action).isEmpty()) << int(action);
    EXPECT_EQ(withShortcut(QStringLiteral("Send reply"), KeyAction::Send),
              QStringLiteral("Send reply (Ctrl+Enter)"));
    EXPECT_EQ(withShortcut(QStringLiteral("Snooze"), KeyAction::Snooze),
              QStringLiteral("Snooze (S)"));
    EXPECT_EQ(withShortcut(QStringLiteral("Dismiss"), KeyAction::Dismiss),
              QStringLiteral("Dismiss (E or Delete)"));
    EXPECT_EQ(withShortcut(QStringLiteral("Close"), KeyAction::Close),
              QStringLiteral("Close (Esc)"));
    EXPECT_EQ(withShortcut(QStringLiteral("Undo"), KeyAction::Undo),
              QStringLiteral("Undo (Ctrl+Z)"));
    EXPECT_EQ(withShortcut(QStringLiteral("Regenerate"), KeyAction::None),
              QStringLiteral("Regenerate"));

    ShortcutsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), shortcutLines().size());
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys << model.data(model.index(row), ShortcutsModel::KeysRole).toString();
    EXPECT_TRUE(keys.contains(QStringLiteral("Ctrl+Q")));
    EXPECT_TRUE(keys.contains(QStringLiteral("Ctrl+W")));
}

} // namespace
