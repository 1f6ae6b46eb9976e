#include "ui/connectors/synchealth.h"

#include "ui/store/rowmapping.h"

namespace tideloom::ui {

SourceSyncState SyncHealth::state(const QString &connectorId) const {
    const auto it = states_.constFind(connectorId);
    if (it != states_.constEnd())
        return *it;
    SourceSyncState blank;
    blank.connectorId = connectorId;
    return blank;
}

SourceSyncState &SyncHealth::entry(const QString &connectorId) {
    auto it = states_.find(connectorId);
    if (it == states_.end()) {
        SourceSyncState blank;
        blank.connectorId = connectorId;
        it = states_.insert(connectorId, blank);
    }
    touched_.insert(connectorId, true);
    return *it;
}

void SyncHealth::finish(SourceSyncState &state) {
    if (state.running > 0)
        --state.running;
}

void SyncHealth::started(const QString &connectorId) {
    ++entry(connectorId).running;
    emit changed(connectorId);
}

SourceSyncState SyncHealth::succeeded(const QString &connectorId, const QString &at) {
    SourceSyncState &state = entry(connectorId);
    finish(state);
    state.lastSuccessAt = at;
    state.problem = SyncProblem::None;
    state.pausedUntil.reset();
    const SourceSyncState copy = state;
    emit changed(connectorId);
    return copy;
}

SourceSyncState SyncHealth::failed(const QString &connectorId, const QString &at,
                                   const ClassifiedFailure &failure) {
    SourceSyncState &state = entry(connectorId);
    finish(state);
    state.lastFailureAt = at;
    state.lastFailureText = failure.text;
    state.problem = failure.problem;
    if (failure.pausedUntil)
        state.pausedUntil = isoTimestamp(*failure.pausedUntil);
    else
        state.pausedUntil.reset();
    const SourceSyncState copy = state;
    emit changed(connectorId);
    return copy;
}

SourceSyncState SyncHealth::signedInAgain(const QString &connectorId) {
    SourceSyncState &state = entry(connectorId);
    if (state.problem == SyncProblem::SignInNeeded)
        state.problem = SyncProblem::None;
    const SourceSyncState copy = state;
    emit changed(connectorId);
    return copy;
}

void SyncHealth::restore(const QList<SourceSyncState> &stored) {
    for (const SourceSyncState &state : stored) {
        if (touched_.value(state.connectorId))
            continue;
        SourceSyncState copy = state;
        copy.running = 0;
        states_.insert(state.connectorId, copy);
        emit changed(state.connectorId);
    }
}

} // namespace tideloom::ui
