#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <vector>

namespace tideloom::ui {

// Waits until every one of the tasks has ended. The tasks are already running (a task starts
// when it is made), so they proceed side by side; this only collects them. Answers the
// results in the order given. When some failed, the first failure in that order is rethrown,
// but only after all of them have ended.
template <typename T> QCoro::Task<std::vector<T>> whenAll(std::vector<QCoro::Task<T>> tasks) {
    std::vector<T> results;
    results.reserve(tasks.size());
    std::exception_ptr failure;
    for (auto &task : tasks) {
        try {
            results.push_back(co_await task);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return results;
}

inline QCoro::Task<void> whenAll(std::vector<QCoro::Task<void>> tasks) {
    std::exception_ptr failure;
    for (auto &task : tasks) {
        try {
            co_await task;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tideloom::ui
