#include "ui/app/syncstatus.h"

#include "ui/bridge/clock.h"
#include "ui/bridge/errorlog.h"
#include "ui/bridge/ownedtask.h"
#include "ui/connectors/registry.h"
#include "ui/theme/texthelpers.h"

#include <QPointer>

namespace tideloom::ui {

SyncStatus::SyncStatus(std::shared_ptr<ConnectorRegistry> registry,
                       std::function<QCoro::Task<void>()> syncAndReload,
                       std::function<QCoro::Task<void>()> reload, QObject *parent)
    : QObject(parent), registry_(std::move(registry)), syncAndReload_(std::move(syncAndReload)),
      reload_(std::move(reload)) {
    connect(registry_->syncHealth().get(), &SyncHealth::changed, this, &SyncStatus::update);
}

void SyncStatus::setConnections(const QList<Connection> &connections) {
    sources_.clear();
    for (const Connection &connection : connections) {
        if (connection.status == ConnectionStatus::Connected ||
            connection.status == ConnectionStatus::Error)
            sources_.append(connection);
    }
    update();
}

void SyncStatus::update() {
    QList<BannerSource> sources;
    for (const Connection &connection : std::as_const(sources_)) {
        const auto connector = registry_->getConnector(connection.connectorId);
        sources.append({connection.connectorId,
                        connector ? connector->name() : connection.connectorId, connection.status,
                        registry_->syncHealth()->state(connection.connectorId)});
    }
    banner_ = triageBanner(sources, clock().zone());
    emit changed();
}

QString SyncStatus::syncLabel() const {
    return syncing_ ? QStringLiteral("Syncing…") : QStringLiteral("Sync now");
}

void SyncStatus::syncNow() {
    runOwned(this, runSyncNow());
}

QCoro::Task<void> SyncStatus::runSyncNow() {
    if (syncing_)
        co_return;
    QPointer<SyncStatus> self(this);
    const auto syncAndReload = syncAndReload_;
    syncing_ = true;
    emit changed();
    co_await syncAndReload(); // logs its own failures
    if (!self)
        co_return;
    syncing_ = false;
    emit changed();
}

void SyncStatus::reconnect() {
    runOwned(this, runReconnect());
}

QCoro::Task<void> SyncStatus::runReconnect() {
    if (reconnecting_ || banner_.reconnectId.isEmpty())
        co_return;
    const auto connector = registry_->getConnector(banner_.reconnectId);
    if (!connector)
        co_return;
    QPointer<SyncStatus> self(this);
    const auto reload = reload_;
    const QString name = connector->name();
    reconnecting_ = true;
    reconnectError_.clear();
    emit changed();
    std::optional<QString> failure;
    try {
        co_await reconnectSource(connector, registry_->syncHealth());
        co_await reload();
    } catch (...) {
        failure = errorText(std::current_exception(),
                            QStringLiteral("Something went wrong connecting to ") + name);
    }
    if (!self)
        co_return;
    reconnecting_ = false;
    reconnectError_ = failure.value_or(QString());
    emit changed();
}

} // namespace tideloom::ui
