#include "ui/views/sourcehealth.h"

#include "ui/connectors/connector.h"
#include "ui/connectors/syncstatestore.h"
#include "ui/store/rowmapping.h"
#include "ui/store/store.h"
#include "ui/theme/texthelpers.h"

namespace tideloom::ui {

namespace {

QString localTime(const QString &isoMoment, const QTimeZone &zone, const QString &format) {
    const QDateTime moment = QDateTime::fromString(isoMoment, Qt::ISODateWithMs);
    if (!moment.isValid())
        return QString();
    return moment.toTimeZone(zone).toString(format);
}

} // namespace

bool needsSignIn(const SourceSyncState &state, const QString &connectionStatus) {
    return state.problem == SyncProblem::SignInNeeded ||
           connectionStatus == ConnectionStatus::Error;
}

QString syncStateLine(const QString &sourceName, const SourceSyncState &state,
                      const QTimeZone &zone) {
    if (state.syncing())
        return QStringLiteral("Syncing…");
    const QString text = state.lastFailureText.value_or(QString());
    switch (state.problem) {
    case SyncProblem::SignInNeeded:
        return sourceName + QStringLiteral(" needs you to sign in again");
    case SyncProblem::ServiceTrouble:
        return text.isEmpty() ? sourceName + QStringLiteral(" is having trouble")
                              : sourceName + QStringLiteral(" is having trouble: ") + text;
    case SyncProblem::Offline:
        return QStringLiteral("Offline — could not reach ") + sourceName;
    case SyncProblem::Paused: {
        const QString until =
            localTime(state.pausedUntil.value_or(QString()), zone, QStringLiteral("HH:mm"));
        return until.isEmpty() ? sourceName + QStringLiteral(" asked to wait")
                               : QStringLiteral("Paused until ") + until + QStringLiteral(" — ") +
                                     sourceName + QStringLiteral(" asked to wait");
    }
    case SyncProblem::None:
        break;
    }
    if (!state.lastSuccessAt)
        return QStringLiteral("Not synced yet");
    QString when = relativeTime(*state.lastSuccessAt);
    if (when == QLatin1String("Just now"))
        when = QStringLiteral("just now");
    return QStringLiteral("Synced ") + when;
}

QString sourceMark(const SourceSyncState &state, const QString &connectionStatus) {
    if (state.syncing())
        return QStringLiteral("syncing");
    if (state.problem != SyncProblem::None || connectionStatus == ConnectionStatus::Error)
        return QStringLiteral("failing");
    return QStringLiteral("fine");
}

TriageBanner triageBanner(const QList<BannerSource> &sources, const QTimeZone &zone) {
    for (const BannerSource &source : sources) {
        if (needsSignIn(source.state, source.connectionStatus))
            return {source.name + QStringLiteral(" needs you to sign in again"), source.id};
    }
    if (sources.isEmpty())
        return {};
    std::optional<QString> newest;
    for (const BannerSource &source : sources) {
        if (source.state.problem != SyncProblem::Offline)
            return {};
        // ISO texts of one form order as their instants.
        if (source.state.lastSuccessAt && (!newest || *source.state.lastSuccessAt > *newest))
            newest = source.state.lastSuccessAt;
    }
    if (!newest)
        return {QStringLiteral("Offline — nothing has synced yet"), QString()};
    return {QStringLiteral("Offline — showing what was synced at ") +
                localTime(*newest, zone, QStringLiteral("H:mm")),
            QString()};
}

QCoro::Task<void> reconnectSource(std::shared_ptr<Connector> connector,
                                  std::shared_ptr<SyncHealth> health) {
    const QString id = connector->id();
    const ConnectResult result = co_await connector->connect();
    const DatabaseHandle db = co_await getDatabase();
    // Named first: a braced temporary inside co_await is destroyed twice by GCC 12.
    const Connection connection{id, id, result.connectedAs, ConnectionStatus::Connected,
                                nowTimestamp()};
    co_await saveConnection(db, connection);
    if (health) {
        const SourceSyncState state = health->signedInAgain(id);
        co_await saveSyncState(db, state);
    }
}

} // namespace tideloom::ui
