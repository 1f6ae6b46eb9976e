#pragma once

#include "ui/app/dataproblem.h"
#include "ui/app/sidebar.h"
#include "ui/app/syncstatus.h"
#include "ui/store/records.h"
#include "ui/views/keyboard.h"
#include "ui/views/mapmodel.h"
#include "ui/views/mentionpanel.h"
#include "ui/views/onboardingform.h"
#include "ui/views/settingscontroller.h"
#include "ui/views/triagemodel.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

namespace tideloom::ui {

class ConnectorRegistry;

// The five-minute background poll, as the root sees it: started when the root is first shown,
// stopped when it is torn down.
class BackgroundPoll {
  public:
    virtual ~BackgroundPoll() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// The top of the UI layer: the state the views share (stored mentions and connections, the
// preferences, the active view, the opened mention), the start-up sequence, the operations the
// views ask for, and every decision of the main layout. QML draws from its properties and
// forwards clicks to its invokables.
class AppRoot : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString activeView READ activeView NOTIFY activeViewChanged)
    Q_PROPERTY(bool triageActive READ triageActive NOTIFY activeViewChanged)
    Q_PROPERTY(bool mapActive READ mapActive NOTIFY activeViewChanged)
    Q_PROPERTY(bool settingsActive READ settingsActive NOTIFY activeViewChanged)
    Q_PROPERTY(bool showOnboarding READ showOnboarding NOTIFY layoutChanged)
    Q_PROPERTY(bool showLoadingText READ showLoadingText NOTIFY layoutChanged)
    Q_PROPERTY(bool showTriage READ showTriage NOTIFY layoutChanged)
    Q_PROPERTY(QString userInitials READ userInitials NOTIFY preferencesChanged)
    Q_PROPERTY(QString userLabel READ userLabel NOTIFY preferencesChanged)
    Q_PROPERTY(bool hasSources READ hasSources NOTIFY connectionsChanged)
    Q_PROPERTY(QObject *sources READ sourcesModel CONSTANT)
    Q_PROPERTY(QObject *triage READ triageModel CONSTANT)
    Q_PROPERTY(QObject *map READ mapModel CONSTANT)
    Q_PROPERTY(QObject *onboarding READ onboardingForm CONSTANT)
    Q_PROPERTY(QObject *panel READ panelObject NOTIFY panelChanged)
    Q_PROPERTY(QString selectedMentionId READ selectedMentionIdText NOTIFY selectionChanged)
    Q_PROPERTY(bool nameSaving READ nameSaving NOTIFY nameSavingChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY nameSavingChanged)
    Q_PROPERTY(QObject *sync READ syncStatusObject CONSTANT)
    Q_PROPERTY(QString currentMentionId READ currentMentionId NOTIFY currentChanged)
    Q_PROPERTY(bool shortcutsOpen READ shortcutsOpen NOTIFY shortcutsOpenChanged)
    Q_PROPERTY(QObject *shortcuts READ shortcutsModel CONSTANT)
    Q_PROPERTY(bool hasDataProblem READ hasDataProblem NOTIFY dataProblemChanged)
    Q_PROPERTY(QString dataProblemTitle READ dataProblemTitle NOTIFY dataProblemChanged)
    Q_PROPERTY(QString dataProblemDetail READ dataProblemDetail NOTIFY dataProblemChanged)
    Q_PROPERTY(QString undoText READ undoText NOTIFY undoChanged)
    Q_PROPERTY(QString undoTooltip READ undoTooltip CONSTANT)

  public:
    AppRoot(std::shared_ptr<ConnectorRegistry> registry,
            QList<SettingsController::Source> settingsSources, QObject *parent = nullptr);
    ~AppRoot() override;

    // The poll the root starts and stops (none: no background poll).
    void setBackgroundPoll(std::unique_ptr<BackgroundPoll> poll);
    BackgroundPoll *backgroundPoll() const { return poll_.get(); }
    ConnectorRegistry &registry() const { return *registry_; }
    std::shared_ptr<ConnectorRegistry> sharedRegistry() const { return registry_; }

    // ---- lifecycle
    // The root is shown: clear the teardown flag, load local data, run the first sync, start
    // the poll. Showing it again while it runs does nothing.
    Q_INVOKABLE void start();
    // The root goes away: set the teardown flag and stop the poll. Work in flight finishes but
    // no longer clears the loading flag or reloads after the first sync.
    Q_INVOKABLE void teardown();
    bool tornDown() const { return tornDown_; }
    // Ends when the start-up sequence (local data, then the first sync) has run.
    QCoro::Task<void> startupFinished();

    // ---- state
    const QList<Mention> &mentions() const { return mentions_; }
    const QList<Connection> &connections() const { return connections_; }
    const Preferences &preferences() const { return preferences_; }
    bool loading() const { return loading_; }
    QString activeView() const { return activeView_; }
    bool triageActive() const { return activeView_ == QLatin1String("triage"); }
    bool mapActive() const { return activeView_ == QLatin1String("map"); }
    bool settingsActive() const { return activeView_ == QLatin1String("settings"); }
    std::optional<QString> selectedMentionId() const { return selectedMentionId_; }
    QString selectedMentionIdText() const { return selectedMentionId_.value_or(QString()); }
    // The first listed mention whose id is the selected id.
    std::optional<Mention> selectedMention() const;
    QList<ConnectedSource> connectedSources() const;
    bool nameSaving() const { return nameSaving_; }
    QString nameError() const { return nameError_.value_or(QString()); }

    // ---- layout decisions
    bool showOnboarding() const;
    bool showLoadingText() const { return triageActive() && loading_; }
    bool showTriage() const { return triageActive() && !loading_; }
    QString userInitials() const { return sidebarInitials(preferences_.userName); }
    QString userLabel() const { return sidebarUserLabel(preferences_.userName); }
    bool hasSources() const { return sourcesModel_.rowCount() > 0; }
    // The stored data could not be opened at start-up (or its folder takes no writes): the
    // window says what and where instead of showing any view.
    bool hasDataProblem() const { return dataProblem_.has_value(); }
    QString dataProblemTitle() const { return dataProblem_ ? dataProblem_->title : QString(); }
    QString dataProblemDetail() const { return dataProblem_ ? dataProblem_->detail : QString(); }

    ConnectedSourcesModel *sourcesModel() { return &sourcesModel_; }
    TriageModel *triageModel() { return &triage_; }
    MapModel *mapModel() { return &map_; }
    OnboardingForm *onboardingForm() { return &onboarding_; }
    SyncStatus *syncStatus() { return &sync_; }
    QObject *syncStatusObject() { return &sync_; }
    MentionPanel *panel() const { return panel_; }
    QObject *panelObject() const;

    // ---- operations
    // Reads all mentions (newest first) and replaces the mention list, then the connections.
    QCoro::Task<void> reloadLists();
    // The lists a caller read itself (the background poll after its sync).
    void replaceLists(QList<Mention> mentions, QList<Connection> connections);
    // syncAll over every registered connector, then reload; failures are logged.
    QCoro::Task<void> syncAndReload();
    // Stores the status, clears the selection and reads the mentions again. Fails to the caller.
    QCoro::Task<void> setStatus(QString mentionId, QString status);
    // Replies through the mention's connector when it can reply, then marks the mention done.
    // Fails to the caller, before any status change when the reply fails.
    QCoro::Task<void> sendReply(Mention mention, QString text);
    // Stores the user's name (already trimmed, not empty).
    QCoro::Task<void> saveName(QString name);

    // ---- what the views call
    Q_INVOKABLE void selectView(const QString &view);
    Q_INVOKABLE void selectMention(const QString &mentionId);
    Q_INVOKABLE void closePanel();
    // The map's Triage segment: switches the view, nothing else.
    Q_INVOKABLE void navigateToTriage();
    // The user clicked the notification with this tag: Triage, with the mention's panel open
    // when the tag names one mention (a digest opens Triage alone).
    void openFromNotification(const QString &tag);

    // ---- the keyboard
    // A key press that no control took. True when it did something (or began "g" then a key).
    Q_INVOKABLE bool handleKey(int key, int modifiers, const QString &text);
    // What a shortcut does; false when it has nothing to act on here.
    bool perform(KeyAction action);
    // The card the keyboard acts on in Triage and the Map (the empty text: none yet).
    QString currentMentionId() const { return currentMentionId_; }
    // The cards of the active view in the order the keyboard walks them.
    QStringList navigationOrder() const;
    bool shortcutsOpen() const { return shortcutsOpen_; }
    Q_INVOKABLE void setShortcutsOpen(bool open);
    ShortcutsModel *shortcutsModel() { return &shortcuts_; }
    // After a snooze or a dismiss, for `kUndoWindow`: "Snoozed" or "Dismissed"; otherwise the
    // empty text.
    QString undoText() const { return undo_ ? undo_->label : QString(); }
    QString undoTooltip() const;
    // Puts the last snoozed or dismissed mention back as it was: its status, and the reply its
    // panel held (shown when it is opened again). False when there is nothing to undo.
    Q_INVOKABLE bool undo();
    static constexpr std::chrono::milliseconds kUndoWindow{6000};
    // The Settings view's state, owned by `owner` (the view) so it goes with it.
    Q_INVOKABLE QObject *createSettings(QObject *owner);

  signals:
    void loadingChanged();
    void activeViewChanged();
    void layoutChanged();
    void preferencesChanged();
    void connectionsChanged();
    void mentionsChanged();
    void panelChanged();
    void selectionChanged();
    void nameSavingChanged();
    void startupDone();
    // A mention's status was changed by the user (replied, snoozed, dismissed).
    void mentionHandled(const QString &mentionId);
    void currentChanged();
    void shortcutsOpenChanged();
    // The active view's list should take the keyboard focus (a panel closed, a card left).
    void listFocusRequested();
    void dataProblemChanged();
    void undoChanged();

  private:
    QCoro::Task<void> runStartup();
    QCoro::Task<void> reloadInBackground();
    QCoro::Task<void> changeStatusInBackground(QString mentionId, QString status);
    void setMentions(QList<Mention> mentions);
    void setConnections(QList<Connection> connections);
    void setPreferences(Preferences preferences);
    void setLoading(bool loading);
    void setActiveView(const QString &view);
    void setSelectedMentionId(std::optional<QString> id);
    void setNameSaving(bool saving, std::optional<QString> error);
    void updatePanel();
    void setCurrentMentionId(const QString &id);
    void openMention(const QString &mentionId, bool focusReply);
    bool setAside(const QString &target, const QString &status);
    struct UndoStep {
        QString mentionId;
        QString previousStatus;
        QString label;
        std::optional<QString> draft;
    };
    void clearUndo();

    std::shared_ptr<ConnectorRegistry> registry_;
    QList<SettingsController::Source> settingsSources_;
    std::unique_ptr<BackgroundPoll> poll_;

    QList<Mention> mentions_;
    QList<Connection> connections_;
    Preferences preferences_ = DEFAULT_PREFERENCES;
    bool loading_ = true;
    std::optional<QString> selectedMentionId_;
    QString activeView_ = QStringLiteral("triage");
    bool nameSaving_ = false;
    std::optional<QString> nameError_;

    bool started_ = false;
    bool tornDown_ = false;
    bool startupRunning_ = false;

    ConnectedSourcesModel sourcesModel_;
    TriageModel triage_;
    MapModel map_;
    OnboardingForm onboarding_;
    QPointer<MentionPanel> panel_;
    SyncStatus sync_;

    KeyInterpreter keys_;
    ShortcutsModel shortcuts_;
    QString currentMentionId_;
    bool shortcutsOpen_ = false;
    std::optional<DataProblem> dataProblem_;
    std::optional<UndoStep> undo_;
    QTimer undoTimer_;
    // Replies that an undone snooze or dismiss gave back, by mention id, until it is opened.
    QHash<QString, QString> keptDrafts_;
};

} // namespace tideloom::ui
