#include "ui/views/settingscontroller.h"

#include "ui/bridge/clock.h"
#include "ui/bridge/commandbridge.h"
#include "ui/bridge/errorlog.h"
#include "ui/bridge/ownedtask.h"
#include "ui/connectors/connector.h"
#include "ui/connectors/synchealth.h"
#include "ui/connectors/syncstatestore.h"
#include "ui/store/rowmapping.h"
#include "ui/store/store.h"
#include "ui/theme/texthelpers.h"
#include "ui/theme/tokens.h"
#include "ui/views/sourcehealth.h"

#include <QJSEngine>
#include <QPointer>

namespace tideloom::ui {

const QList<CadenceOption> CADENCE_OPTIONS{
    {DigestCadence::Realtime, QStringLiteral("Real-time nudges"),
     QStringLiteral("Notify as things arrive")},
    {DigestCadence::TwiceDaily, QStringLiteral("Twice-daily digest"),
     QStringLiteral("A calm summary at 9am and 4pm")},
    {DigestCadence::OnceDaily, QStringLiteral("Once-daily digest"),
     QStringLiteral("One summary each morning")},
};

QString quietHoursTitle(const Preferences &preferences) {
    if (!preferences.quietHoursEnabled)
        return QStringLiteral("Quiet hours off");
    return formatTime12h(preferences.quietHoursStart) + QStringLiteral(" – ") +
           formatTime12h(preferences.quietHoursEnd);
}

QString quietHoursSubtitle(const Preferences &preferences) {
    return preferences.quietHoursEnabled ? QStringLiteral("Nothing surfaces until quiet hours end")
                                         : QStringLiteral("Notifications can arrive any time");
}

QString sourceStatusText(bool busy, bool connected, const QString &connectedAs) {
    if (busy)
        return QStringLiteral("Connecting…");
    if (!connected)
        return QStringLiteral("Not connected");
    if (connectedAs.isEmpty())
        return QStringLiteral("Connected");
    return QStringLiteral("Connected as ") + connectedAs;
}

QString sourceStatusText(bool busy, const std::optional<Connection> &connection) {
    if (!busy && connection && connection->status == ConnectionStatus::Error)
        return connection->connectedAs.isEmpty()
                   ? QStringLiteral("Signed out")
                   : QStringLiteral("Signed out of ") + connection->connectedAs;
    return sourceStatusText(busy, connection.has_value(),
                            connection ? connection->connectedAs : QString());
}

// ---- SourceRow

SourceRow::SourceRow(std::shared_ptr<Connector> connector, QString displayName,
                     std::shared_ptr<SyncHealth> health, QObject *parent)
    : QObject(parent), connector_(std::move(connector)), name_(std::move(displayName)),
      health_(std::move(health)) {
    if (health_) {
        // A sync that ends may have changed the stored connection's status as well.
        connect(health_.get(), &SyncHealth::changed, this, [this](const QString &id) {
            if (id != connectorId())
                return;
            emit stateChanged();
            if (!health_->state(id).syncing())
                runOwned(this, firstRefresh());
        });
    }
    runOwned(this, firstRefresh());
}

QString SourceRow::syncText() const {
    if (!health_)
        return QString();
    return syncStateLine(name_, health_->state(connectorId()), clock().zone());
}

bool SourceRow::syncFailing() const {
    return health_ && health_->state(connectorId()).problem != SyncProblem::None;
}

bool SourceRow::showReconnect() const {
    if (!connection_ || busy_)
        return false;
    const SourceSyncState state = health_ ? health_->state(connectorId()) : SourceSyncState{};
    return needsSignIn(state, connection_->status);
}

void SourceRow::reconnect() {
    if (!clickable() || !showReconnect())
        return;
    runOwned(this, reconnectAction());
}

QCoro::Task<void> SourceRow::reconnectAction() {
    if (busy_ || !connector_)
        co_return;
    QPointer<SourceRow> self(this);
    const QString name = name_;
    error_.clear();
    busy_ = true;
    emit stateChanged();
    std::optional<QString> failure;
    try {
        co_await reconnectSource(connector_, health_);
        if (self)
            co_await refresh();
    } catch (...) {
        failure = errorText(std::current_exception(),
                            QStringLiteral("Something went wrong connecting to ") + name);
    }
    if (!self)
        co_return;
    if (failure)
        error_ = *failure;
    busy_ = false;
    emit stateChanged();
}

QString SourceRow::connectorId() const {
    return connector_ ? connector_->id() : QString();
}

QString SourceRow::statusText() const {
    return sourceStatusText(busy_, connection_);
}

QColor SourceRow::dotColor() const {
    if (connection_ && connection_->status == ConnectionStatus::Error)
        return QColor::fromRgba(tokens::overdue);
    return QColor::fromRgba(connected() ? tokens::week : tokens::today);
}

QString SourceRow::buttonText() const {
    return connected() ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
}

void SourceRow::click() {
    if (!clickable())
        return;
    runOwned(this, action());
}

QCoro::Task<void> SourceRow::refresh() {
    QPointer<SourceRow> self(this);
    const QString id = connectorId();
    const DatabaseHandle db = co_await getDatabase();
    std::optional<Connection> connection = co_await getConnection(db, id);
    if (!self)
        co_return;
    connection_ = std::move(connection);
    emit stateChanged();
}

QCoro::Task<void> SourceRow::firstRefresh() {
    try {
        co_await refresh();
    } catch (...) {
        logError(QStringLiteral("Failed to read a source's connection:"),
                 errorText(std::current_exception()));
    }
}

QCoro::Task<void> SourceRow::action() {
    if (busy_ || !connector_)
        co_return;
    QPointer<SourceRow> self(this);
    const std::shared_ptr<Connector> connector = connector_;
    const std::shared_ptr<SyncHealth> health = health_;
    const QString id = connector->id();
    const QString name = name_;
    const bool wasConnected = connected();
    error_.clear();
    busy_ = true;
    emit stateChanged();
    QString failure;
    bool failed = false;
    try {
        if (wasConnected) {
            co_await connector->disconnect();
            const DatabaseHandle db = co_await getDatabase();
            co_await deleteConnection(db, id);
        } else {
            // A new sign-in also answers a refused one.
            co_await reconnectSource(connector, health);
        }
        if (self)
            co_await refresh();
    } catch (...) {
        failed = true;
        failure = errorText(std::current_exception(),
                            QStringLiteral("Something went wrong connecting to ") + name);
    }
    if (!self)
        co_return;
    if (failed)
        error_ = failure;
    busy_ = false;
    emit stateChanged();
}

// ---- CadenceModel

int CadenceModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(CADENCE_OPTIONS.size());
}

QVariant CadenceModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CadenceOption &option = CADENCE_OPTIONS.at(index.row());
    switch (role) {
    case ValueRole:
        return option.value;
    case LabelRole:
        return option.label;
    case DescRole:
        return option.desc;
    case SelectedRole:
        return option.value == selected_;
    case FirstRole:
        return index.row() == 0;
    default:
        return {};
    }
}

QHash<int, QByteArray> CadenceModel::roleNames() const {
    return {{ValueRole, "value"},
            {LabelRole, "label"},
            {DescRole, "desc"},
            {SelectedRole, "selected"},
            {FirstRole, "first"}};
}

void CadenceModel::setSelected(const QString &cadence) {
    if (cadence == selected_)
        return;
    selected_ = cadence;
    emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}

// ---- SettingsController

SettingsController::SettingsController(const QList<Source> &sources, QObject *parent,
                                       std::shared_ptr<SyncHealth> health, NameSaver saveName)
    : QObject(parent), saveName_(std::move(saveName)),
      startField_([this] { return preferences_.quietHoursStart; },
                  [this](QString value) {
                      runOwned(this, changePreference(QStringLiteral("quietHoursStart"),
                                                      std::move(value)));
                  }),
      endField_([this] { return preferences_.quietHoursEnd; },
                [this](QString value) {
                    runOwned(this, changePreference(QStringLiteral("quietHoursEnd"),
                                                    std::move(value)));
                }) {
    cadence_.setSelected(preferences_.digestCadence);
    // Members that QML reads through properties: never QML's to delete.
    for (QObject *member :
         {static_cast<QObject *>(&startField_), static_cast<QObject *>(&endField_)})
        QJSEngine::setObjectOwnership(member, QJSEngine::CppOwnership);
    for (const Source &source : sources)
        rows_.append(new SourceRow(source.connector, source.displayName, health, this));
    runOwned(this, load());
    runOwned(this, readOpenAtLogin());
}

QString SettingsController::loginSubtitle() const {
    return openAtLogin_ ? QStringLiteral("Starts quietly in the tray, without a window")
                        : QStringLiteral("Start it yourself when you need it");
}

void SettingsController::toggleOpenAtLogin() {
    runOwned(this, setOpenAtLogin(!openAtLogin_));
}

QCoro::Task<void> SettingsController::setOpenAtLogin(bool enabled) {
    QPointer<SettingsController> self(this);
    // The switch moves at once, as the other controls do; the entry read back settles it.
    openAtLogin_ = enabled;
    emit openAtLoginChanged();
    try {
        Json args = Json::object();
        args["enabled"] = enabled;
        co_await invokeCommand(std::string("autostart_set_enabled"), std::move(args));
    } catch (...) {
        logError(QStringLiteral("Failed to change the login start:"),
                 errorText(std::current_exception()));
    }
    if (self)
        co_await self->readOpenAtLogin();
}

QCoro::Task<void> SettingsController::readOpenAtLogin() {
    QPointer<SettingsController> self(this);
    bool enabled = false;
    try {
        const Json answer = co_await invokeCommand(std::string("autostart_is_enabled"));
        enabled = answer.is_boolean() && answer.get<bool>();
    } catch (...) {
        logError(QStringLiteral("Failed to read the login start:"),
                 errorText(std::current_exception()));
    }
    if (!self || enabled == self->openAtLogin_)
        co_return;
    self->openAtLogin_ = enabled;
    emit self->openAtLoginChanged();
}

QList<QObject *> SettingsController::sources() const {
    QList<QObject *> list;
    for (SourceRow *row : rows_)
        list.append(row);
    return list;
}

void SettingsController::commitName(const QString &fieldText) {
    const QString name = fieldText.trimmed();
    if (name.isEmpty() || name == userName() || !saveName_) {
        emit nameReset();
        return;
    }
    preferences_.userName = name;
    emit preferencesChanged();
    emit nameReset(); // the field drops the spaces it was typed with
    saveName_(name);
}

void SettingsController::selectCadence(const QString &value) {
    runOwned(this, changePreference(QStringLiteral("digestCadence"), value));
}

void SettingsController::toggleQuietHours() {
    runOwned(this, changePreference(QStringLiteral("quietHoursEnabled"),
                                    boolText(!preferences_.quietHoursEnabled)));
}

void SettingsController::apply(const QString &key, const QString &value) {
    if (key == QLatin1String("digestCadence"))
        preferences_.digestCadence = value;
    else if (key == QLatin1String("quietHoursEnabled"))
        preferences_.quietHoursEnabled = value == QLatin1String("true");
    else if (key == QLatin1String("quietHoursStart"))
        preferences_.quietHoursStart = value;
    else if (key == QLatin1String("quietHoursEnd"))
        preferences_.quietHoursEnd = value;
    cadence_.setSelected(preferences_.digestCadence);
    emit preferencesChanged();
}

QCoro::Task<void> SettingsController::changePreference(QString key, QString value) {
    apply(key, value);
    if (!loaded_)
        changedWhileLoading_.append({key, value});
    try {
        const DatabaseHandle db = co_await getDatabase();
        co_await savePreference(db, key, value);
    } catch (...) {
        logError(QStringLiteral("Failed to save a preference:"),
                 errorText(std::current_exception()));
    }
}

QCoro::Task<void> SettingsController::load() {
    QPointer<SettingsController> self(this);
    try {
        const DatabaseHandle db = co_await getDatabase();
        Preferences stored = co_await loadPreferences(db);
        if (!self)
            co_return;
        preferences_ = std::move(stored);
        // What was read may predate a choice made meanwhile (its write can land either side
        // of the read): the choice stays.
        for (const auto &[key, value] : std::as_const(changedWhileLoading_))
            apply(key, value);
        cadence_.setSelected(preferences_.digestCadence);
        emit preferencesChanged();
    } catch (...) {
        logError(QStringLiteral("Failed to load preferences:"),
                 errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    loaded_ = true;
    changedWhileLoading_.clear();
    startField_.storedChanged();
    endField_.storedChanged();
    emit preferencesLoaded();
}

} // namespace tideloom::ui
