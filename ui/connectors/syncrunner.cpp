#include "ui/connectors/syncrunner.h"

#include "ui/bridge/clock.h"
#include "ui/bridge/errorlog.h"
#include "ui/connectors/connector.h"
#include "ui/connectors/ratelimit.h"
#include "ui/connectors/registry.h"
#include "ui/connectors/syncfailure.h"
#include "ui/connectors/synchealth.h"
#include "ui/connectors/syncstatestore.h"
#include "ui/connectors/whenall.h"
#include "ui/store/rowmapping.h"
#include "ui/store/store.h"

#include <exception>
#include <vector>

namespace tideloom::ui {

namespace {

QString describe(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void logSyncFailure(const QString &connectorId, std::exception_ptr failure) {
    logError(QStringLiteral("Sync failed for connector \"%1\":").arg(connectorId),
             describe(failure));
}

// A rate limit pauses the connector instead of counting as a failure; the pause is logged
// when it starts, not again while it lasts.
void pauseConnector(SyncPauses &pauses, const QString &connectorId,
                    const RateLimitedError &limited) {
    const QDateTime now = clock().nowUtc();
    const QDateTime until = now.addSecs(limited.retryAfter().count());
    if (!pauses.pause(connectorId, now, until))
        return;
    const QString at = until.toTimeZone(clock().zone()).toString(QStringLiteral("HH:mm"));
    logError(QStringLiteral("Sync paused for connector \"%1\" until %2:").arg(connectorId, at),
             QString::fromUtf8(limited.what()));
}

// A refused sign-in marks the source's connection "error"; any later run that gets through
// marks it "connected" again. A source without a connection row has nothing to mark.
QCoro::Task<void> markConnection(DatabaseHandle db, QString connectorId, bool signInRefused) {
    std::optional<Connection> connection = co_await getConnection(db, connectorId);
    if (!connection)
        co_return;
    const QString status = signInRefused ? ConnectionStatus::Error : ConnectionStatus::Connected;
    if (connection->status == status)
        co_return;
    connection->status = status;
    co_await saveConnection(db, *connection);
}

// Keeps what the run came to, in memory for the views and in the database for the next start.
QCoro::Task<void> recordOutcome(std::optional<DatabaseHandle> db, QString connectorId,
                                std::exception_ptr failure, std::shared_ptr<SyncHealth> health) {
    const QDateTime now = clock().nowUtc();
    std::optional<ClassifiedFailure> classified;
    if (failure)
        classified = classifySyncFailure(failure, now);
    const SourceSyncState state = classified
                                      ? health->failed(connectorId, isoTimestamp(now), *classified)
                                      : health->succeeded(connectorId, isoTimestamp(now));
    if (!db)
        co_return;
    try {
        co_await saveSyncState(*db, state);
        // Trouble of another kind says nothing about the sign-in: the status stays.
        if (!classified || classified->problem == SyncProblem::SignInNeeded)
            co_await markConnection(*db, connectorId, classified.has_value());
    } catch (...) {
        logError(
            QStringLiteral("Failed to store the sync state of connector \"%1\":").arg(connectorId),
            describe(std::current_exception()));
    }
}

// One connector's run with its failure caught and logged, so that it never disturbs the
// others.
QCoro::Task<void> syncLogged(QCoro::Task<DatabaseHandle> database,
                             std::shared_ptr<Connector> connector,
                             std::shared_ptr<SyncPauses> pauses,
                             std::shared_ptr<SyncHealth> health, std::shared_ptr<bool> wrote) {
    const QString id = connector->id();
    health->started(id);
    std::optional<DatabaseHandle> db;
    std::exception_ptr failure;
    bool paused = false;
    try {
        db = co_await database;
        if (co_await syncConnector(*db, connector))
            *wrote = true;
    } catch (const RateLimitedError &limited) {
        pauseConnector(*pauses, id, limited);
        failure = std::current_exception();
        paused = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !paused)
        logSyncFailure(id, failure);
    co_await recordOutcome(std::move(db), id, failure, std::move(health));
}

QCoro::Task<DatabaseHandle> ready(DatabaseHandle db) {
    co_return db;
}

QCoro::Task<bool> syncEvery(std::vector<std::shared_ptr<Connector>> connectors,
                            std::shared_ptr<SyncPauses> pauses, std::shared_ptr<SyncHealth> health,
                            std::function<QCoro::Task<DatabaseHandle>()> database) {
    std::vector<QCoro::Task<void>> runs;
    runs.reserve(connectors.size());
    auto wrote = std::make_shared<bool>(false);
    const QDateTime now = clock().nowUtc();
    for (auto &connector : connectors) {
        // A paused connector is not asked at all: asking again is what its service refused.
        if (pauses->activeUntil(connector->id(), now))
            continue;
        runs.push_back(syncLogged(database(), connector, pauses, health, wrote));
    }
    co_await whenAll(std::move(runs));
    co_return *wrote;
}

} // namespace

QCoro::Task<bool> syncConnector(DatabaseHandle db, std::shared_ptr<Connector> connector) {
    // Arguments are built into named locals first: g++ 12 destroys a braced temporary twice
    // when it is passed to a coroutine inside a co_await expression.
    SyncCursor cursor{connector->id(), std::nullopt};
    const Listing listing = co_await connector->fetchListing(std::move(cursor));
    QList<Mention> mentions;
    mentions.reserve(static_cast<qsizetype>(listing.items.size()));
    for (const auto &item : listing.items)
        mentions.push_back(connector->normalize(item));
    QCoro::Task<bool> store =
        storeSyncedMentions(db, connector->id(), std::move(mentions), listing.complete);
    co_return co_await store;
}

QCoro::Task<void> syncAll(ConnectorRegistry &registry, DatabaseHandle db) {
    // The task is made outside the co_await: g++ 12 destroys temporaries made for a coroutine's
    // arguments inside a co_await expression twice.
    QCoro::Task<bool> run =
        syncEvery(registry.listConnectors(), registry.syncPauses(), registry.syncHealth(),
                  [db] { return ready(db); });
    co_await run;
}

QCoro::Task<void> syncAll(ConnectorRegistry &registry) {
    QCoro::Task<bool> run = syncAllStored(registry);
    co_await run;
}

QCoro::Task<bool> syncAllStored(ConnectorRegistry &registry) {
    return syncEvery(registry.listConnectors(), registry.syncPauses(), registry.syncHealth(),
                     [] { return getDatabase(); });
}

} // namespace tideloom::ui
