#include "ui/app/dataproblem.h"

#include "ui/bridge/commandbridge.h"
#include "ui/store/database.h"

namespace tideloom::ui {

namespace {

// SQLite's primary result code in a host error text "… (code: N) …" (extended codes keep it in
// their low byte), or none.
std::optional<int> sqliteCode(const QString &text) {
    const qsizetype at = text.indexOf(QLatin1String("(code: "));
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + 7;
    const qsizetype end = text.indexOf(QLatin1Char(')'), start);
    bool ok = false;
    const int code = text.mid(start, end - start).toInt(&ok);
    return ok ? std::optional<int>(code & 0xff) : std::nullopt;
}

constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADatabase = 26;

QString leftAsItIs(const QString &path) {
    return QStringLiteral("The file is %1. Tideloom has left it exactly as it is.").arg(path);
}

} // namespace

QCoro::Task<DataFolderState> checkDataFolder() {
    DataFolderState state;
    try {
        Json args = Json::object();
        args["db"] = kDatabaseId;
        const Json answer = co_await invokeCommand(std::string("data_folder_check"), std::move(args));
        state.path = QString::fromStdString(answer.value("path", std::string()));
        state.writable = answer.value("writable", true);
        state.full = answer.value("full", false);
    } catch (...) {
    }
    co_return state;
}

std::optional<DataProblem> describeDataProblem(const std::optional<QString> &loadFailure,
                                               const DataFolderState &folder) {
    const QString path = folder.path.isEmpty() ? QStringLiteral("Tideloom's data file")
                                               : QStringLiteral("at ") + folder.path;
    const QString where = leftAsItIs(path);
    const std::optional<int> code = loadFailure ? sqliteCode(*loadFailure) : std::nullopt;
    const QString said = loadFailure ? QStringLiteral("\n\nThe database said: ") + *loadFailure
                                     : QString();

    if (folder.full || code == kSqliteFull)
        return DataProblem{QStringLiteral("The disk that holds your data is full"),
                           where + QStringLiteral(" Nothing new can be stored until there is room: "
                                                  "free some space on that disk, then start "
                                                  "Tideloom again.") +
                               said};
    if (!folder.writable || code == kSqliteReadOnly)
        return DataProblem{QStringLiteral("Tideloom cannot write to its data folder"),
                           where + QStringLiteral(" Its folder does not accept changes (read-only "
                                                  "or not yours): make it writable, then start "
                                                  "Tideloom again.") +
                               said};
    if (!loadFailure)
        return std::nullopt;
    if (loadFailure->contains(QLatin1String("previously applied but is missing")))
        return DataProblem{
            QStringLiteral("Your data was saved by a newer version of Tideloom"),
            where + QStringLiteral(" This version cannot read it. Open it with the newer version, "
                                   "or move the file somewhere else to start afresh here.") +
                said};
    if (code == kSqliteNotADatabase || code == kSqliteCorrupt ||
        loadFailure->contains(QLatin1String("partially applied")) ||
        loadFailure->contains(QLatin1String("has been modified")))
        return DataProblem{
            QStringLiteral("Tideloom's data file is damaged"),
            where + QStringLiteral(" It is not a database Tideloom can read. Keep a copy somewhere "
                                   "else, move it out of the folder, then start Tideloom again to "
                                   "begin afresh.") +
                said};
    if (code == kSqliteCantOpen)
        return DataProblem{QStringLiteral("Tideloom cannot open its data file"),
                           where + QStringLiteral(" Check that the file and its folder can be "
                                                  "read and written, then start Tideloom again.") +
                               said};
    return DataProblem{QStringLiteral("Tideloom cannot open its data file"),
                       where + QStringLiteral(" Start Tideloom again; if this stays, move the file "
                                              "somewhere else to begin afresh.") +
                           said};
}

} // namespace tideloom::ui
