#pragma once

#include "ui/store/records.h"
#include "ui/views/timefield.h"

#include <QAbstractListModel>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tideloom::ui {

class Connector;
class SyncHealth;

// One digest cadence the user can pick, in the order Settings lists them.
struct CadenceOption {
    QString value;
    QString label;
    QString desc;
};
extern const QList<CadenceOption> CADENCE_OPTIONS;

// The title of the quiet-hours card: "9:00 PM – 8:00 AM" when enabled, else "Quiet hours off".
QString quietHoursTitle(const Preferences &preferences);
// The line under it.
QString quietHoursSubtitle(const Preferences &preferences);

// The label of a source row's status line, by its state.
QString sourceStatusText(bool busy, bool connected, const QString &connectedAs);
// The same for a stored connection that may say its sign-in was refused ("error").
QString sourceStatusText(bool busy, const std::optional<Connection> &connection);

// One source in Settings: its stored connection, its own busy flag and error line.
class SourceRow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString connectorId READ connectorId CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool connected READ connected NOTIFY stateChanged)
    Q_PROPERTY(QString connectedAs READ connectedAs NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QColor dotColor READ dotColor NOTIFY stateChanged)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY stateChanged)
    Q_PROPERTY(QString buttonName READ buttonName NOTIFY stateChanged)
    Q_PROPERTY(bool clickable READ clickable NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool showError READ showError NOTIFY stateChanged)
    Q_PROPERTY(QString syncText READ syncText NOTIFY stateChanged)
    Q_PROPERTY(bool showSync READ showSync NOTIFY stateChanged)
    Q_PROPERTY(bool syncFailing READ syncFailing NOTIFY stateChanged)
    Q_PROPERTY(bool showReconnect READ showReconnect NOTIFY stateChanged)

  public:
    // `health` (may be none) is where the row reads how the source's syncs stand.
    SourceRow(std::shared_ptr<Connector> connector, QString displayName,
              std::shared_ptr<SyncHealth> health = nullptr, QObject *parent = nullptr);

    QString connectorId() const;
    QString name() const { return name_; }
    bool connected() const { return connection_.has_value(); }
    QString connectedAs() const { return connection_ ? connection_->connectedAs : QString(); }
    bool busy() const { return busy_; }
    QString statusText() const;
    QColor dotColor() const;
    QString buttonText() const;
    // The button as assistive technology names it: "Connect Slack", "Disconnect Outlook".
    QString buttonName() const { return buttonText() + QLatin1Char(' ') + name_; }
    bool clickable() const { return connector_ && !busy_; }
    QString error() const { return error_; }
    bool showError() const { return !error_.isEmpty(); }
    // The sync line under the status: shown for a connected source that is not busy.
    QString syncText() const;
    bool showSync() const { return connected() && !busy_; }
    bool syncFailing() const;
    // A connected source whose sign-in was refused offers a new one.
    bool showReconnect() const;

    // A click on the row's button: connect or disconnect. Ignored while busy.
    Q_INVOKABLE void click();
    // A click on Reconnect: a new sign-in that keeps the source's mentions. Ignored while busy.
    Q_INVOKABLE void reconnect();
    // The action behind Reconnect, for callers that wait for it.
    QCoro::Task<void> reconnectAction();

    // Reads the row's stored connection again; a failure goes to the caller.
    QCoro::Task<void> refresh();
    // The action behind a click, for callers that wait for it.
    QCoro::Task<void> action();

  signals:
    void stateChanged();

  private:
    QCoro::Task<void> firstRefresh();

    std::shared_ptr<Connector> connector_;
    QString name_;
    std::shared_ptr<SyncHealth> health_;
    std::optional<Connection> connection_;
    bool busy_ = false;
    QString error_;
};

// The cadence card's options, with the one the preferences name selected.
class CadenceModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Roles {
        ValueRole = Qt::UserRole + 1,
        LabelRole,
        DescRole,
        SelectedRole,
        FirstRole,
    };
    Q_ENUM(Roles)

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSelected(const QString &cadence);

  private:
    QString selected_;
};

// The Settings view's state: its own copy of the preferences, written through at every change,
// and one row per source.
class SettingsController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *cadence READ cadence CONSTANT)
    Q_PROPERTY(QList<QObject *> sources READ sources CONSTANT)
    Q_PROPERTY(bool quietHoursEnabled READ quietHoursEnabled NOTIFY preferencesChanged)
    Q_PROPERTY(QString quietHoursStart READ quietHoursStart NOTIFY preferencesChanged)
    Q_PROPERTY(QString quietHoursEnd READ quietHoursEnd NOTIFY preferencesChanged)
    Q_PROPERTY(QObject *startField READ startField CONSTANT)
    Q_PROPERTY(QObject *endField READ endField CONSTANT)
    Q_PROPERTY(QString quietTitle READ quietTitle NOTIFY preferencesChanged)
    Q_PROPERTY(QString quietSubtitle READ quietSubtitle NOTIFY preferencesChanged)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY preferencesLoaded)
    Q_PROPERTY(bool openAtLogin READ openAtLogin NOTIFY openAtLoginChanged)
    Q_PROPERTY(QString loginSubtitle READ loginSubtitle NOTIFY openAtLoginChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY preferencesChanged)

  public:
    struct Source {
        std::shared_ptr<Connector> connector;
        QString displayName;
    };

    // Stores the user's name the way the name prompt does (already trimmed, not empty).
    using NameSaver = std::function<void(QString name)>;

    // Shows the defaults until the stored preferences arrive; each row reads its connection.
    SettingsController(const QList<Source> &sources, QObject *parent = nullptr,
                       std::shared_ptr<SyncHealth> health = nullptr, NameSaver saveName = {});

    QObject *cadence() { return &cadence_; }
    QList<QObject *> sources() const;
    SourceRow *sourceRow(int index) const { return rows_.value(index); }
    const Preferences &preferences() const { return preferences_; }
    bool quietHoursEnabled() const { return preferences_.quietHoursEnabled; }
    QString quietHoursStart() const { return preferences_.quietHoursStart; }
    QString quietHoursEnd() const { return preferences_.quietHoursEnd; }
    QString quietTitle() const { return quietHoursTitle(preferences_); }
    QString quietSubtitle() const { return quietHoursSubtitle(preferences_); }

    QString userName() const { return preferences_.userName.value_or(QString()); }
    // The name field is done with (Enter, or the focus left it): a changed, non-blank name is
    // stored trimmed; otherwise the field shows the stored name again.
    Q_INVOKABLE void commitName(const QString &fieldText);

    Q_INVOKABLE void selectCadence(const QString &value);
    Q_INVOKABLE void toggleQuietHours();
    // The two time fields; each stores its key only when it holds a complete time.
    QuietTimeField *startField() { return &startField_; }
    QuietTimeField *endField() { return &endField_; }

    // "Open Tideloom when I log in": the desktop's autostart entry, read through the host
    // (it is the only record of the choice) and rewritten at each toggle.
    bool openAtLogin() const { return openAtLogin_; }
    QString loginSubtitle() const;
    Q_INVOKABLE void toggleOpenAtLogin();
    // The toggle's work, for callers that wait for it: write the entry, then read it back.
    QCoro::Task<void> setOpenAtLogin(bool enabled);
    // Reads the entry again.
    QCoro::Task<void> readOpenAtLogin();

    // The view's copy is replaced at once; the write runs on without being waited for and a
    // failure is not reported. The returned task ends with the write.
    QCoro::Task<void> changePreference(QString key, QString value);
    // Whether the stored preferences have been read (or their read has failed).
    bool isLoaded() const { return loaded_; }

  signals:
    void preferencesChanged();
    // The stored preferences replaced the defaults (the time fields take their texts now).
    void preferencesLoaded();
    void openAtLoginChanged();
    // The name field should show `userName` again.
    void nameReset();

  private:
    QCoro::Task<void> load();
    void apply(const QString &key, const QString &value);

    Preferences preferences_ = DEFAULT_PREFERENCES;
    NameSaver saveName_;
    CadenceModel cadence_;
    QuietTimeField startField_;
    QuietTimeField endField_;
    QList<SourceRow *> rows_;
    bool loaded_ = false;
    bool openAtLogin_ = false;
    // Choices made before the stored preferences arrived; they win over what was read.
    QList<std::pair<QString, QString>> changedWhileLoading_;
};

} // namespace tideloom::ui
