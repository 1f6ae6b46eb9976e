#pragma once

#include "ui/store/records.h"
#include "ui/views/sourcehealth.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace tideloom::ui {

class ConnectorRegistry;

// What Triage shows about the sources: the banner over the greeting (a refused sign-in, or
// every source offline), the "Sync now" control, and whether any source is connected at all.
class SyncStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showBanner READ showBanner NOTIFY changed)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    Q_PROPERTY(bool bannerOffersReconnect READ bannerOffersReconnect NOTIFY changed)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY changed)
    Q_PROPERTY(QString reconnectError READ reconnectError NOTIFY changed)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    Q_PROPERTY(QString syncLabel READ syncLabel NOTIFY changed)
    Q_PROPERTY(bool noSources READ noSources NOTIFY changed)

  public:
    // `syncAndReload` runs one sync of every source and reloads the root's lists; `reload`
    // only reloads them.
    SyncStatus(std::shared_ptr<ConnectorRegistry> registry,
               std::function<QCoro::Task<void>()> syncAndReload,
               std::function<QCoro::Task<void>()> reload, QObject *parent = nullptr);

    void setConnections(const QList<Connection> &connections);

    bool showBanner() const { return !banner_.text.isEmpty(); }
    QString bannerText() const { return banner_.text; }
    bool bannerOffersReconnect() const { return !banner_.reconnectId.isEmpty(); }
    bool reconnecting() const { return reconnecting_; }
    QString reconnectError() const { return reconnectError_; }
    bool syncing() const { return syncing_; }
    QString syncLabel() const;
    // No source is connected (first run): Triage offers to connect one.
    bool noSources() const { return sources_.isEmpty(); }

    // "Sync now", F5 or Ctrl+R: one sync of every source and a reload. Ignored while one runs.
    Q_INVOKABLE void syncNow();
    // The same, for callers that wait; ends at once when a sync already runs.
    QCoro::Task<void> runSyncNow();
    // The banner's Reconnect: the named source signs in again. Ignored while one runs.
    Q_INVOKABLE void reconnect();
    QCoro::Task<void> runReconnect();

  signals:
    void changed();

  private:
    void update();

    std::shared_ptr<ConnectorRegistry> registry_;
    std::function<QCoro::Task<void>()> syncAndReload_;
    std::function<QCoro::Task<void>()> reload_;
    QList<Connection> sources_;
    TriageBanner banner_;
    bool syncing_ = false;
    bool reconnecting_ = false;
    QString reconnectError_;
};

} // namespace tideloom::ui
