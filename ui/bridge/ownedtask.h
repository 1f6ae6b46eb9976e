#pragma once

#include <QCoro/QCoroTask>
#include <utility>

namespace tideloom::ui {

// The one way the UI layer lets a coroutine run on by itself, nobody awaiting it:
//     runOwned(this, reloadInBackground());
// ties the started task to `owner`, the object it works for. The task runs to its end; `then`,
// when given, runs after it (with its value, if it takes one) only while `owner` still lives.
// The task resumes whether or not its object lives, so a member coroutine still checks a
// QPointer to its object after every wait before touching it.
template <typename T, typename Owner, typename Then>
void runOwned(Owner *owner, QCoro::Task<T> &&task, Then then) {
    QCoro::connect(std::move(task), owner, std::move(then));
}
template <typename T, typename Owner> void runOwned(Owner *owner, QCoro::Task<T> &&task) {
    QCoro::connect(std::move(task), owner, [] {});
}

} // namespace tideloom::ui
