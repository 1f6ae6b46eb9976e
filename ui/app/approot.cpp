/*
 * Keeps the state the views share and turns key presses, view calls and notification clicks into
 * changes of it. The private setters store a value, pass it on to the models that show it and then
 * emit the change signal; a new mention list, view or selection also runs updatePanel, which
 * derives the reply panel from those three. Stored data is read and written by coroutines: a
 * status change is written first and the list read again afterwards, so the views show what was
 * stored. The longer coroutines hold a QPointer to the root, because it can be destroyed while
 * they wait.
 */
#include "ui/app/approot.h"

#include "ui/bridge/commandbridge.h"
#include "ui/bridge/errorlog.h"
#include "ui/bridge/ownedtask.h"
#include "ui/connectors/registry.h"
#include "ui/connectors/syncrunner.h"
#include "ui/connectors/syncstatestore.h"
#include "ui/scheduling/digest.h"
#include "ui/store/store.h"
#include "ui/theme/texthelpers.h"
#include "ui/views/mentionpanel.h"

#include <QCoro/QCoroSignal>
#include <QJSEngine>
#include <algorithm>

namespace tideloom::ui {

namespace {
const QString kTriage = QStringLiteral("triage");
const QString kMap = QStringLiteral("map");
const QString kSettings = QStringLiteral("settings");

// Works only inside a catch block: elsewhere std::current_exception gives a null pointer.
QString failureText() {
    return errorText(std::current_exception());
}

// A mention at its source: the host's opener decides whether the address may be opened.
QCoro::Task<void> openInBrowser(QString url) {
    Json args = Json::object();
    args["url"] = url.toStdString();
    co_await invokeCommand("plugin:opener|open_url", std::move(args));
}
} // namespace

// The later initialisers read registry_ and not the registry parameter, which is empty once it has
// been moved from. This relies on registry_ being declared before sync_, as members are
// initialised in the order of their declaration.
AppRoot::AppRoot(std::shared_ptr<ConnectorRegistry> registry,
                 QList<SettingsController::Source> settingsSources, QObject *parent)
    : QObject(parent), registry_(std::move(registry)), settingsSources_(std::move(settingsSources)),
      triage_(this), map_(this), onboarding_([this](const QString &name) { runOwned(this, saveName(name)); }, this),
      sync_(
          registry_, [this] { return syncAndReload(); }, [this] { return reloadLists(); }, this) {
    triage_.setUserName(preferences_.userName);
    sourcesModel_.setHealth(registry_->syncHealth());
    undoTimer_.setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, which is 300 ms of the 6000 ms window.
    undoTimer_.setTimerType(Qt::PreciseTimer); // the offer never ends early
    undoTimer_.setInterval(kUndoWindow);
    connect(&undoTimer_, &QTimer::timeout, this, &AppRoot::clearUndo);
    // These children live as members: QML must never take them for its own.
    for (QObject *member :
         {static_cast<QObject *>(&sourcesModel_), static_cast<QObject *>(&triage_),
          static_cast<QObject *>(&map_), static_cast<QObject *>(&onboarding_),
          static_cast<QObject *>(&sync_), static_cast<QObject *>(&shortcuts_)})
        QJSEngine::setObjectOwnership(member, QJSEngine::CppOwnership);
}

AppRoot::~AppRoot() {
    if (poll_)
        poll_->stop();
    // The panel is a child of the root, so ~QObject would otherwise delete it after the members
    // its actions reach through this are gone. Deleting it here does so while they still exist;
    // with no panel this deletes null, which does nothing.
    delete panel_.data();
}

// A null poll just removes the current one. The old poll is stopped first, because the assignment
// destroys it.
void AppRoot::setBackgroundPoll(std::unique_ptr<BackgroundPoll> poll) {
    if (poll_)
        poll_->stop();
    poll_ = std::move(poll);
    // Covers a poll that is set after start has run; one set earlier is started by start itself.
    if (poll_ && started_ && !tornDown_)
        poll_->start();
}

// ---- lifecycle

void AppRoot::start() {
    if (started_ && !tornDown_)
        return;
    started_ = true;
    tornDown_ = false;
    // After a teardown and a new start the first sequence may still be in flight. It is not run
    // twice: the steps still ahead of it read tornDown_ afresh and find it cleared.
    if (!startupRunning_)
        runOwned(this, runStartup()); // it logs its own failures
    if (poll_)
        poll_->start();
}

// Leaves started_ set: start goes by both flags together, so a later start runs again.
void AppRoot::teardown() {
    tornDown_ = true;
    if (poll_)
        poll_->stop();
}

QCoro::Task<void> AppRoot::startupFinished() {
    // Without this test a caller that comes before start or after the sequence has ended would
    // wait for a signal that is not on its way.
    if (startupRunning_)
        co_await qCoro(this, &AppRoot::startupDone);
}

// Loading and syncing have a try block each, so a failed load is logged and the first sync still
// runs. The two exits taken while the root still exists both clear startupRunning_ and emit
// startupDone, which startupFinished waits for.
QCoro::Task<void> AppRoot::runStartup() {
    QPointer<AppRoot> self(this);
    // This copy keeps the registry alive through the waits below, even when the root is destroyed
    // meanwhile.
    const std::shared_ptr<ConnectorRegistry> registry = registry_;
    startupRunning_ = true;

    // The database that cannot be loaded, or a folder that takes no writes, is the user's to
    // deal with: the window says what is wrong and where, and nothing is written or synced.
    std::optional<QString> loadFailure;
    // The failure is kept as text because co_await is not allowed inside a catch block, and the
    // folder check still has to run so that both findings can be judged together.
    try {
        co_await getDatabase();
    } catch (...) {
        loadFailure = failureText();
    }
    const DataFolderState folder = co_await checkDataFolder();
    if (!self)
        co_return;
    if (auto problem = describeDataProblem(loadFailure, folder)) {
        if (loadFailure)
            logError(QStringLiteral("Failed to load local data on startup:"), *loadFailure);
        dataProblem_ = std::move(problem);
        emit dataProblemChanged();
        emit layoutChanged();
        if (poll_)
            poll_->stop();
        setLoading(false);
        startupRunning_ = false;
        emit startupDone();
        co_return;
    }

    try {
        const DatabaseHandle db = co_await getDatabase();
        Preferences stored = co_await loadPreferences(db);
        if (!self)
            co_return;
        // Set while loading_ is still true: showOnboarding is false until loading ends, so a user
        // with a stored name does not see the name form flash up.
        setPreferences(std::move(stored));
        co_await reloadLists();
        QList<SourceSyncState> states = co_await loadSyncStates(db);
        // Touches only the local registry copy, so it needs no check that the root still exists.
        registry->syncHealth()->restore(states);
    } catch (...) {
        logError(QStringLiteral("Failed to load local data on startup:"), failureText());
    }
    if (!self)
        co_return;
    // Also reached after a failed load, so the views then open with whatever lists were read.
    if (!tornDown_)
        setLoading(false);

    try {
        // The list was read just above: it is read again only when the sync wrote to it. The
        // connections are read again either way (a sync may mark one).
        const bool wrote = co_await syncAllStored(*registry);
        if (self && !tornDown_) {
            if (wrote) {
                co_await reloadLists();
            } else {
                const DatabaseHandle db = co_await getDatabase();
                QList<Connection> connections = co_await listConnections(db);
                if (self)
                    setConnections(std::move(connections));
            }
        }
    } catch (...) {
        logError(QStringLiteral("Background sync failed on startup:"), failureText());
    }
    if (!self)
        co_return;
    // Cleared before the signal, so that code resumed by it can call startupFinished again and
    // return at once.
    startupRunning_ = false;
    emit startupDone();
}

// ---- state

std::optional<Mention> AppRoot::selectedMention() const {
    // A selected id that is no longer listed also gives nothing. updatePanel then drops the panel,
    // while the id stays selected.
    if (!selectedMentionId_)
        return std::nullopt;
    for (const Mention &mention : mentions_) {
        if (mention.id == *selectedMentionId_)
            return mention;
    }
    return std::nullopt;
}

QList<ConnectedSource> AppRoot::connectedSources() const {
    return ui::connectedSources(connections_, *registry_);
}

bool AppRoot::showOnboarding() const {
    // A missing name and an empty one count the same. While loading, or with a data problem, the
    // stored name is not known, so the form is held back.
    return !loading_ && !dataProblem_ && (!preferences_.userName || preferences_.userName->isEmpty());
}

QObject *AppRoot::panelObject() const {
    return panel_.data();
}

void AppRoot::setMentions(QList<Mention> mentions) {
    mentions_ = std::move(mentions);
    triage_.setMentions(mentions_);
    map_.setMentions(mentions_);
    emit mentionsChanged();
    // Comes last because it looks the selected id up in the new mentions_: an open panel gets the
    // fresh record, or closes when its mention is gone.
    updatePanel();
}

void AppRoot::setConnections(QList<Connection> connections) {
    connections_ = std::move(connections);
    // connectedSources reads connections_, so that has to be assigned first. The signal waits for
    // the model in turn, since hasSources counts the model's rows.
    sourcesModel_.setSources(connectedSources());
    sync_.setConnections(connections_);
    emit connectionsChanged();
}

void AppRoot::setPreferences(Preferences preferences) {
    // The gate is compared before and after the change, so the form is reset only when this change
    // closes it. Saving the first name does that; renaming in Settings finds the gate closed both
    // times and leaves the form alone.
    const bool gateWasOpen = showOnboarding();
    preferences_ = std::move(preferences);
    triage_.setUserName(preferences_.userName);
    emit preferencesChanged();
    emit layoutChanged();
    if (gateWasOpen && !showOnboarding())
        onboarding_.reset();
}

void AppRoot::setLoading(bool loading) {
    if (loading == loading_)
        return;
    loading_ = loading;
    emit loadingChanged();
    emit layoutChanged();
}

void AppRoot::setActiveView(const QString &view) {
    if (view != activeView_) {
        activeView_ = view;
        emit activeViewChanged();
        emit layoutChanged();
    }
    // Runs even when the view stays the same, because selectView clears the selection directly and
    // relies on this call to close the panel.
    updatePanel();
}

void AppRoot::setSelectedMentionId(std::optional<QString> id) {
    if (id != selectedMentionId_) {
        selectedMentionId_ = std::move(id);
        emit selectionChanged();
    }
    updatePanel();
}

// saveName calls this once with no error, which wipes the previous message, and once more with the
// outcome. Both values are stored before the one signal that announces them.
void AppRoot::setNameSaving(bool saving, std::optional<QString> error) {
    nameSaving_ = saving;
    nameError_ = std::move(error);
    onboarding_.setBusy(nameSaving_);
    onboarding_.setError(nameError_.value_or(QString()));
    emit nameSavingChanged();
}

// The panel shows over Triage and the Map while the selected id names a listed mention. Each
// opening gets a panel of its own, so a draft, a sending flag or an error never outlives its
// mention.
void AppRoot::updatePanel() {
    // In Settings the selection counts as none, so the panel closes there even if an id is still
    // selected.
    const std::optional<Mention> selected =
        triageActive() || mapActive() ? selectedMention() : std::nullopt;
    // The same mention keeps its panel, so a draft being typed survives a reload of the lists. The
    // pointer has not changed, hence no panelChanged.
    if (panel_ && selected && panel_->mentionId() == selected->id) {
        panel_->setMention(*selected);
        return;
    }
    if (!panel_ && !selected)
        return;
    // Not deleted at once, because the call may come from the panel's own close action, with the
    // panel still on the call stack.
    if (panel_)
        panel_->deleteLater();
    // From here on the root has no panel, although the old object lives until the event loop
    // deletes it.
    panel_ = nullptr;
    if (selected) {
        MentionPanelActions actions;
        actions.send = [this](Mention mention, QString text) {
            return sendReply(std::move(mention), std::move(text));
        };
        actions.close = [this] { closePanel(); };
        // Snooze and dismiss from the panel take the same path as the keys, so they move the
        // current card and offer Undo in the same way.
        actions.snooze = [this](QString id) { setAside(id, MentionStatus::Snoozed); };
        actions.dismiss = [this](QString id) { setAside(id, MentionStatus::Done); };
        actions.open = openInBrowser;
        panel_ = new MentionPanel(*selected, std::move(actions), this);
        // A kept draft is handed over once. Dismiss a mention with "Thanks" typed, undo, and open
        // it again: the panel shows "Thanks" and the entry is gone from keptDrafts_.
        if (const auto kept = keptDrafts_.find(selected->id); kept != keptDrafts_.end()) {
            panel_->setDraft(*kept);
            keptDrafts_.erase(kept);
        }
        const std::shared_ptr<Connector> connector = registry_->getConnector(selected->connectorId);
        if (connector)
            panel_->setSourceName(connector->name());
        // When no connector is registered under the id, the id itself stands in for the name.
        if (!connector || !connector->hasSendReply())
            panel_->setNoReplySource(connector ? connector->name() : selected->connectorId);
        QJSEngine::setObjectOwnership(panel_, QJSEngine::CppOwnership);
    }
    emit panelChanged();
}

// ---- operations

QCoro::Task<void> AppRoot::reloadLists() {
    QPointer<AppRoot> self(this);
    const DatabaseHandle db = co_await getDatabase();
    QList<Mention> mentions = co_await listMentions(db, mentions_);
    if (!self)
        co_return;
    // Put in place before the connections are read, so a failure there still leaves the new
    // mentions on show.
    setMentions(std::move(mentions));
    QList<Connection> connections = co_await listConnections(db);
    if (!self)
        co_return;
    setConnections(std::move(connections));
}

void AppRoot::replaceLists(QList<Mention> mentions, QList<Connection> connections) {
    setMentions(std::move(mentions));
    setConnections(std::move(connections));
}

QCoro::Task<void> AppRoot::syncAndReload() {
    QPointer<AppRoot> self(this);
    const std::shared_ptr<ConnectorRegistry> registry = registry_;
    try {
        co_await syncAll(*registry);
        if (self)
            co_await reloadLists();
    } catch (...) {
        logError(QStringLiteral("Sync failed:"), failureText());
    }
}

QCoro::Task<void> AppRoot::setStatus(QString mentionId, QString status) {
    QPointer<AppRoot> self(this);
    const DatabaseHandle db = co_await getDatabase();
    co_await updateMentionStatus(db, mentionId, status);
    if (!self)
        co_return;
    // Reached only after the write went through, as a failed one leaves by exception. Undo comes
    // this way too, so the signal also goes out when a status is put back.
    emit mentionHandled(mentionId);
    // Only the panel of this mention closes: a dismiss by key may land after the next card
    // was opened.
    if (selectedMentionId_ == mentionId)
        setSelectedMentionId(std::nullopt);
    QList<Mention> mentions = co_await listMentions(db, mentions_);
    if (self)
        setMentions(std::move(mentions));
}

QCoro::Task<void> AppRoot::sendReply(Mention mention, QString text) {
    QPointer<AppRoot> self(this);
    // The local shared pointer keeps the connector alive while the reply is being sent.
    const std::shared_ptr<Connector> connector = registry_->getConnector(mention.connectorId);
    if (connector && connector->hasSendReply())
        co_await connector->sendReply(mention, text);
    if (!self)
        co_return;
    co_await setStatus(mention.id, MentionStatus::Done);
}

QCoro::Task<void> AppRoot::saveName(QString name) {
    QPointer<AppRoot> self(this);
    setNameSaving(true, std::nullopt);
    std::optional<QString> error;
    try {
        const DatabaseHandle db = co_await getDatabase();
        co_await savePreference(db, QStringLiteral("userName"), name);
        if (self) {
            // Copied after the write and not before it, so a preference that changed during the
            // wait is kept and only the name is replaced.
            Preferences preferences = preferences_;
            preferences.userName = name;
            setPreferences(std::move(preferences));
        }
    } catch (...) {
        logError(QStringLiteral("Failed to save your name:"), failureText());
        error = errorText(std::current_exception(),
                          QStringLiteral("Something went wrong saving that — try again."));
    }
    // Placed after the try block so that the busy flag is cleared on success and on failure alike.
    if (self)
        setNameSaving(false, std::move(error));
}

QCoro::Task<void> AppRoot::reloadInBackground() {
    try {
        co_await reloadLists();
    } catch (...) {
        logError(QStringLiteral("Failed to reload lists:"), failureText());
    }
}

// setAside and undo start this without waiting for it, so a failure has no caller to go to and is
// logged here.
QCoro::Task<void> AppRoot::changeStatusInBackground(QString mentionId, QString status) {
    try {
        co_await setStatus(std::move(mentionId), std::move(status));
    } catch (...) {
        logError(QStringLiteral("Failed to change a mention's status:"), failureText());
    }
}

// ---- what the views call

void AppRoot::selectView(const QString &view) {
    if (view != kTriage && view != kMap && view != kSettings)
        return;
    // Cleared directly and not through setSelectedMentionId, so updatePanel runs just once, in
    // setActiveView, when both the view and the selection are final.
    selectedMentionId_.reset();
    emit selectionChanged();
    setActiveView(view);
    // Shows what is already stored without waiting for the connectors; for Triage the sync below
    // reloads the lists again when it is done.
    runOwned(this, reloadInBackground());
    if (view == kTriage)
        runOwned(this, syncAndReload());
}

void AppRoot::selectMention(const QString &mentionId) {
    openMention(mentionId, false);
}

void AppRoot::openMention(const QString &mentionId, bool focusReply) {
    // The current card follows the opened one, so the keyboard carries on from there once the
    // panel is closed.
    setCurrentMentionId(mentionId);
    setSelectedMentionId(mentionId);
    // setSelectedMentionId has already built the panel by now, unless the id is not listed or the
    // active view shows none.
    if (panel_ && focusReply)
        panel_->requestReplyFocus();
}

// ---- the keyboard

bool AppRoot::handleKey(int key, int modifiers, const QString &text) {
    const KeyAction action = keys_.press(key, Qt::KeyboardModifiers(modifiers), text);
    // None means either an unknown key or the first key of a pair. Only the second counts as
    // taken, so the caller does not pass it on.
    if (action == KeyAction::None)
        return keys_.awaitingSecondKey();
    return perform(action);
}

QStringList AppRoot::navigationOrder() const {
    // While the lists load this is false, so the order is empty and the list keys find nothing to
    // act on.
    if (showTriage())
        return triage_.cardIds();
    if (mapActive())
        return map_.cardIds();
    return {};
}

void AppRoot::setCurrentMentionId(const QString &id) {
    if (id == currentMentionId_)
        return;
    currentMentionId_ = id;
    // Both models are told, whichever view is active, so the same card is current after a switch
    // between them.
    triage_.setCurrentMentionId(id);
    map_.setCurrentMentionId(id);
    emit currentChanged();
}

void AppRoot::setShortcutsOpen(bool open) {
    if (open == shortcutsOpen_)
        return;
    shortcutsOpen_ = open;
    emit shortcutsOpenChanged();
}

bool AppRoot::perform(KeyAction action) {
    if (showOnboarding())
        return false;
    // The sheet is modal: it takes every key, and only Escape, F1 and ? close it.
    if (shortcutsOpen_) {
        if (action == KeyAction::Close || action == KeyAction::Help)
            setShortcutsOpen(false);
        return true;
    }
    switch (action) {
    case KeyAction::None:
        return false;
    case KeyAction::Undo:
        return undo();
    case KeyAction::Help:
        setShortcutsOpen(true);
        return true;
    case KeyAction::ShowTriage:
        selectView(kTriage);
        emit listFocusRequested();
        return true;
    case KeyAction::ShowMap:
        selectView(kMap);
        emit listFocusRequested();
        return true;
    case KeyAction::ShowSettings:
        selectView(kSettings);
        return true;
    case KeyAction::Close:
        if (!panel_)
            return false;
        // Read before closePanel, which drops panel_. The panel may show another mention than the
        // current card, as openFromNotification selects one without making it current.
        setCurrentMentionId(panel_->mentionId());
        closePanel();
        emit listFocusRequested();
        return true;
    case KeyAction::Send:
        if (!panel_)
            return false;
        panel_->send();
        return true;
    case KeyAction::Dismiss:
    case KeyAction::Snooze: {
        // An open panel wins over the current card, and its mention need not be in the navigation
        // order. Without a panel the card has to be listed, so in Settings, where the order is
        // empty, the key does nothing.
        const QString target = panel_ ? panel_->mentionId() : currentMentionId_;
        if (!panel_ && !navigationOrder().contains(target))
            return false;
        return setAside(target, action == KeyAction::Dismiss ? MentionStatus::Done
                                                             : MentionStatus::Snoozed);
    }
    case KeyAction::Open:
    case KeyAction::Reply: {
        if (panel_ && action == KeyAction::Reply) {
            panel_->requestReplyFocus();
            return true;
        }
        // Only Open can arrive here with a panel showing, and then there is nothing left to open.
        if (panel_ || !navigationOrder().contains(currentMentionId_))
            return false;
        openMention(currentMentionId_, action == KeyAction::Reply);
        return true;
    }
    case KeyAction::Next:
    case KeyAction::Previous:
    case KeyAction::First:
    case KeyAction::Last: {
        const QStringList order = navigationOrder();
        if (panel_ || order.isEmpty())
            return false;
        // This is -1 when no card is current or the current one has left the list. With three
        // cards, Next then goes to 0 and Previous to 2. From card 2, Next gives 3, which is
        // clamped back to 2, so the walk stops at the ends and does not wrap.
        const qsizetype at = order.indexOf(currentMentionId_);
        const qsizetype last = order.size() - 1;
        qsizetype to = 0;
        if (action == KeyAction::First)
            to = 0;
        else if (action == KeyAction::Last)
            to = last;
        else if (at < 0)
            to = action == KeyAction::Next ? 0 : last;
        else
            to = std::clamp<qsizetype>(at + (action == KeyAction::Next ? 1 : -1), 0, last);
        setCurrentMentionId(order.at(to));
        return true;
    }
    }
    return false;
}

// Snooze or dismiss the opened mention, or else the current card; the card after it (or,
// for the last one, before it) becomes current.
bool AppRoot::setAside(const QString &target, const QString &status) {
    // Taken before the status changes, while the target still has its place. With cards a, b, c,
    // setting b aside makes c current and setting c aside makes b current; a lone or unlisted
    // target leaves no current card.
    const QStringList order = navigationOrder();
    const qsizetype at = order.indexOf(target);
    if (target.isEmpty())
        return false;
    QString next;
    if (at >= 0 && at + 1 < order.size())
        next = order.at(at + 1);
    else if (at > 0)
        next = order.at(at - 1);
    setCurrentMentionId(next);

    // What Undo puts back: the status the mention had, and the reply typed in its panel.
    UndoStep step{target, MentionStatus::New,
                  status == MentionStatus::Snoozed ? QStringLiteral("Snoozed")
                                                   : QStringLiteral("Dismissed"),
                  std::nullopt};
    for (const Mention &mention : mentions_) {
        if (mention.id == target) {
            step.previousStatus = mention.status;
            break;
        }
    }
    if (panel_ && panel_->mentionId() == target)
        step.draft = panel_->draft();
    // There is one step only, so a second snooze or dismiss replaces the first. Starting the
    // running timer again gives the new step its full window: set aside at 0 s and again at 4 s,
    // the offer ends at 10 s.
    undo_ = std::move(step);
    undoTimer_.start();
    emit undoChanged();

    // The panel is not closed here but by setStatus after the write, so when the write fails the
    // panel stays open with its draft.
    runOwned(this, changeStatusInBackground(target, status));
    emit listFocusRequested();
    return true;
}

bool AppRoot::undo() {
    if (!undo_)
        return false;
    // Moved out first because clearUndo resets undo_. The optional still holds a value after the
    // move, so clearUndo does emit undoChanged.
    const UndoStep step = std::move(*undo_);
    clearUndo();
    // Undo does not open the panel again; the draft waits until updatePanel next builds one for
    // this mention.
    if (step.draft)
        keptDrafts_.insert(step.mentionId, *step.draft);
    setCurrentMentionId(step.mentionId);
    runOwned(this, changeStatusInBackground(step.mentionId, step.previousStatus));
    emit listFocusRequested();
    return true;
}

// Also the timer's slot. Undo calls it as well, so the timer cannot later end an offer that has
// already been used.
void AppRoot::clearUndo() {
    undoTimer_.stop();
    if (!undo_)
        return;
    undo_.reset();
    emit undoChanged();
}

QString AppRoot::undoTooltip() const {
    return withShortcut(QStringLiteral("Undo"), KeyAction::Undo);
}

void AppRoot::closePanel() {
    setSelectedMentionId(std::nullopt);
}

void AppRoot::openFromNotification(const QString &tag) {
    // The view comes first, since updatePanel shows no panel while Settings is active.
    setActiveView(kTriage);
    // The tag for an empty id is the part in front of the id, so what follows it is the mention's
    // id. A tag without that prefix clears the selection.
    const QString prefix = mentionNotificationTag(QString());
    if (tag.startsWith(prefix))
        setSelectedMentionId(tag.mid(prefix.size()));
    else
        setSelectedMentionId(std::nullopt);
}

void AppRoot::navigateToTriage() {
    // The selection is left alone, so a panel opened over the map stays open over Triage.
    setActiveView(kTriage);
}

QObject *AppRoot::createSettings(QObject *owner) {
    // The controller belongs to the view, not to the root, so its callback checks that the root
    // still exists before saving.
    QPointer<AppRoot> self(this);
    auto *settings = new SettingsController(
        settingsSources_, owner, registry_->syncHealth(), [self](QString name) {
            if (self)
                runOwned(self.data(), self->saveName(std::move(name))); // it reports its failure
        });
    QJSEngine::setObjectOwnership(settings, QJSEngine::CppOwnership);
    return settings;
}

} // namespace tideloom::ui
