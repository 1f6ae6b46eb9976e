#pragma once

#include "ui/connectors/synchealth.h"
#include "ui/store/records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <memory>

namespace tideloom::ui {

class Connector;

// The line under a source's name: "Syncing…", the failure in plain words, "Synced 3m ago"
// (relative to the clock), or "Not synced yet".
QString syncStateLine(const QString &sourceName, const SourceSyncState &state,
                      const QTimeZone &zone);

// The sidebar's mark for a connected source: "syncing", "failing" or "fine".
QString sourceMark(const SourceSyncState &state, const QString &connectionStatus);

// Whether a source needs a new sign-in: its last sync was refused, or its connection says so.
bool needsSignIn(const SourceSyncState &state, const QString &connectionStatus);

// The slim line above Triage's greeting: a source that needs a new sign-in (the first in list
// order), or, when every connected source is offline, the time of the newest sync they have.
struct TriageBanner {
    QString text;        // empty: no banner
    QString reconnectId; // the source to sign in again, or empty
};
struct BannerSource {
    QString id;
    QString name;
    QString connectionStatus;
    SourceSyncState state;
};
TriageBanner triageBanner(const QList<BannerSource> &sources, const QTimeZone &zone);

// A new sign-in for a source that needs one: runs the connector's sign-in, writes its
// connection "connected" under the new account label and clears the sign-in problem. Its
// mentions stay as they are. Fails to the caller.
QCoro::Task<void> reconnectSource(std::shared_ptr<Connector> connector,
                                  std::shared_ptr<SyncHealth> health);

} // namespace tideloom::ui
