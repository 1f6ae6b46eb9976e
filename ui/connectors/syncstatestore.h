#pragma once

#include "ui/connectors/synchealth.h"
#include "ui/store/database.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace tideloom::ui {

// The rows of `sync_states`: what each source's syncs last came to, kept across restarts.
QCoro::Task<QList<SourceSyncState>> loadSyncStates(DatabaseHandle db);
// Replaces the source's row (whole-row replace, like every other write).
QCoro::Task<void> saveSyncState(DatabaseHandle db, SourceSyncState state);

} // namespace tideloom::ui
