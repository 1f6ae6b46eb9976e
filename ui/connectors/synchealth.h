#pragma once

#include "ui/connectors/syncfailure.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace tideloom::ui {

// Where one source stands with its syncs. Times are ISO 8601 UTC texts as stored.
struct SourceSyncState {
    QString connectorId;
    std::optional<QString> lastSuccessAt;
    std::optional<QString> lastFailureAt;
    std::optional<QString> lastFailureText;
    // The problem of the last sync; none once a later sync succeeded or the source signed in
    // again.
    SyncProblem problem = SyncProblem::None;
    std::optional<QString> pausedUntil;
    // Runs of this source in flight now (runs may overlap). Never stored: after a restart
    // nothing is running.
    int running = 0;

    bool syncing() const { return running > 0; }
    bool operator==(const SourceSyncState &) const = default;
};

// The sync state of every source, kept by the sync runner beside the registry and read by the
// views. Lives on the UI thread.
class SyncHealth : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // The source's state; a blank one (id only) when nothing is known of it.
    SourceSyncState state(const QString &connectorId) const;

    void started(const QString &connectorId);
    // A finished run; answer the state to store.
    SourceSyncState succeeded(const QString &connectorId, const QString &at);
    SourceSyncState failed(const QString &connectorId, const QString &at,
                           const ClassifiedFailure &failure);
    // A new sign-in clears a sign-in problem (the other records stay).
    SourceSyncState signedInAgain(const QString &connectorId);
    // States read back from the database at start-up. A source this run already synced keeps
    // what this run learned.
    void restore(const QList<SourceSyncState> &stored);

  signals:
    void changed(const QString &connectorId);

  private:
    SourceSyncState &entry(const QString &connectorId);
    void finish(SourceSyncState &state);

    QHash<QString, SourceSyncState> states_;
    QHash<QString, bool> touched_;
};

} // namespace tideloom::ui
