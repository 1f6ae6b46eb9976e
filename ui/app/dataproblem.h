#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace tideloom::ui {

// Where the database file lies and whether its folder takes a write, as the host found it.
struct DataFolderState {
    QString path;
    bool writable = true;
    bool full = false;
};

// Asks the host about the database's folder; a host that cannot tell reports a writable one.
QCoro::Task<DataFolderState> checkDataFolder();

// What the window says when the data cannot be used: what is wrong, then where the file is
// and what to do.
struct DataProblem {
    QString title;
    QString detail;
};

// The problem, if any, from the load's failure text (none: it loaded) and the folder's state.
// The file is never changed or removed on the user's behalf: the text says so and leaves the
// choice to them.
std::optional<DataProblem> describeDataProblem(const std::optional<QString> &loadFailure,
                                               const DataFolderState &folder);

} // namespace tideloom::ui
