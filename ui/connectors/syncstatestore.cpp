#include "ui/connectors/syncstatestore.h"

namespace tideloom::ui {

namespace {

constexpr const char *kLoadSyncStates = "SELECT * FROM sync_states";
constexpr const char *kSaveSyncState =
    "INSERT OR REPLACE INTO sync_states (connector_id, last_success_at, last_failure_at,\n"
    "       last_failure_text, problem, paused_until)\n"
    "     VALUES (?, ?, ?, ?, ?, ?)";

Json optionalText(const std::optional<QString> &value) {
    return value ? Json(value->toStdString()) : Json(nullptr);
}

std::optional<QString> textOf(const Json &row, const char *column) {
    const auto it = row.find(column);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QCoro::Task<QList<SourceSyncState>> loadSyncStates(DatabaseHandle db) {
    const Json rows = co_await db.select(kLoadSyncStates);
    QList<SourceSyncState> states;
    for (const Json &row : rows) {
        SourceSyncState state;
        state.connectorId = textOf(row, "connector_id").value_or(QString());
        state.lastSuccessAt = textOf(row, "last_success_at");
        state.lastFailureAt = textOf(row, "last_failure_at");
        state.lastFailureText = textOf(row, "last_failure_text");
        state.problem = syncProblemFromText(textOf(row, "problem").value_or(QString()));
        state.pausedUntil = textOf(row, "paused_until");
        states.append(state);
    }
    co_return states;
}

QCoro::Task<void> saveSyncState(DatabaseHandle db, SourceSyncState state) {
    Json values = Json::array();
    values.push_back(state.connectorId.toStdString());
    values.push_back(optionalText(state.lastSuccessAt));
    values.push_back(optionalText(state.lastFailureAt));
    values.push_back(optionalText(state.lastFailureText));
    const QString problem = syncProblemText(state.problem);
    values.push_back(problem.isEmpty() ? Json(nullptr) : Json(problem.toStdString()));
    values.push_back(optionalText(state.pausedUntil));
    co_await db.execute(kSaveSyncState, std::move(values));
}

} // namespace tideloom::ui
