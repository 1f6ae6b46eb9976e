#include "ui/connectors/syncpauses.h"

namespace tideloom::ui {

std::optional<QDateTime> SyncPauses::activeUntil(const QString &connectorId,
                                                 const QDateTime &now) const {
    const auto it = until_.constFind(connectorId);
    if (it == until_.constEnd() || *it <= now)
        return std::nullopt;
    return *it;
}

bool SyncPauses::pause(const QString &connectorId, const QDateTime &now, const QDateTime &until) {
    const auto running = activeUntil(connectorId, now);
    if (!running || *running < until)
        until_.insert(connectorId, until);
    return !running;
}

} // namespace tideloom::ui
