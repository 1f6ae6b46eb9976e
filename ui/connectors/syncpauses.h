#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

namespace tideloom::ui {

// The connectors whose service asked them to wait, each with the end of its wait. Kept with
// the registry, so every run of the sync runner over it sees the same pauses.
class SyncPauses {
  public:
    // The end of the connector's pause while it lasts at `now`; none when it is not paused.
    std::optional<QDateTime> activeUntil(const QString &connectorId, const QDateTime &now) const;
    // Pauses the connector until `until` (a running pause is only ever lengthened). Answers
    // true when this starts a pause, false when one was already running at `now`: two runs
    // that meet the same limit make one pause.
    bool pause(const QString &connectorId, const QDateTime &now, const QDateTime &until);

  private:
    QHash<QString, QDateTime> until_;
};

} // namespace tideloom::ui
