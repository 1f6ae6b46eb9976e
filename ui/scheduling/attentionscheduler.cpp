#include "ui/scheduling/attentionscheduler.h"

#include "ui/bridge/clock.h"
#include "ui/bridge/commandbridge.h"
#include "ui/bridge/errorlog.h"
#include "ui/bridge/notificationfacade.h"
#include "ui/bridge/ownedtask.h"
#include "ui/connectors/registry.h"
#include "ui/connectors/syncrunner.h"
#include "ui/scheduling/digest.h"
#include "ui/store/database.h"
#include "ui/store/store.h"

#include <QSet>
#include <exception>

namespace tideloom::ui {

namespace detail {
struct PollCollaborators {
    std::shared_ptr<ConnectorRegistry> registry;
    NotificationFacade *notifications;
    AttentionScheduler::ReplaceLists replaceLists; // emptied when the scheduler goes away
    bool polling = false;                          // a poll is in flight
    bool skipLogged = false;                       // its overlap has been logged
};
} // namespace detail

namespace {

QList<Mention> newMentions(const QList<Mention> &mentions) {
    QList<Mention> fresh;
    for (const Mention &m : mentions)
        if (m.status == MentionStatus::New)
            fresh.append(m);
    return fresh;
}

// The recorded permission once it is decided, else the host's answer (true means permitted;
// false and null do not).
QCoro::Task<bool> notificationsPermitted(NotificationFacade &notifications) {
    const QString recorded = notifications.permission();
    if (recorded != QLatin1String("default"))
        co_return recorded == QLatin1String("granted");
    const Json granted = co_await invokeCommand("plugin:notification|is_permission_granted");
    co_return granted.is_boolean() && granted.get<bool>();
}

} // namespace

QCoro::Task<void> notifyNewItems(NotificationFacade &notifications, QList<Mention> items) {
    if (items.isEmpty())
        co_return;
    bool permitted = co_await notificationsPermitted(notifications);
    if (!permitted) {
        const QString answer = co_await notifications.requestPermission();
        permitted = answer == QLatin1String("granted");
    }
    if (!permitted)
        co_return;
    const NotificationText text = notificationTextFor(items);
    Json options = Json::object();
    options["body"] = text.body.toStdString();
    options["tag"] = text.tag.toStdString();
    if (!text.category.isEmpty())
        options["category"] = text.category.toStdString();
    notifications.notify(text.title, std::move(options));
}

namespace {

QCoro::Task<void> runPoll(std::shared_ptr<detail::PollCollaborators> c) {
    const DatabaseHandle db = co_await getDatabase();

    const QList<Mention> before = co_await listMentions(db);
    QSet<QString> snapshot;
    for (const Mention &m : newMentions(before))
        snapshot.insert(m.id);

    co_await syncAll(*c->registry, db);

    const QList<Mention> current = co_await listMentions(db, before);
    const QList<Connection> connections = co_await listConnections(db);
    if (c->replaceLists)
        c->replaceLists(current, connections);

    // Read afresh: Settings may have changed them since the last poll.
    const Preferences preferences = co_await loadPreferences(db);
    const QDateTime now = clock().nowLocal();
    if (isQuietHours(preferences, now))
        co_return;

    if (preferences.digestCadence == DigestCadence::Realtime) {
        QList<Mention> fresh;
        for (const Mention &m : newMentions(current))
            if (!snapshot.contains(m.id))
                fresh.append(m);
        co_await notifyNewItems(*c->notifications, fresh);
        co_return;
    }

    const auto slot =
        latestDueDigestSlot(preferences.digestCadence, preferences.lastDigestSentAt, now);
    if (!slot)
        co_return;

    // Items count by their time at the source, compared as timestamp texts.
    const QString lowerBound = preferences.lastDigestSentAt.value_or(EPOCH_TIMESTAMP);
    QList<Mention> digest;
    for (const Mention &m : newMentions(current))
        if (m.createdAt > lowerBound)
            digest.append(m);
    co_await notifyNewItems(*c->notifications, digest);

    // Stored even when nothing was shown, so the same slot is not offered again.
    co_await savePreference(db, QStringLiteral("lastDigestSentAt"), utcTimestampText(*slot));
}

QCoro::Task<void> pollOnce(std::shared_ptr<detail::PollCollaborators> c) {
    // Polls never overlap: one that comes due while a slow sync still runs would only queue
    // behind it, and a stalled service would stack them up.
    if (c->polling) {
        if (!c->skipLogged)
            logError(QStringLiteral("Background poll skipped:"),
                     QStringLiteral("the previous poll is still running"));
        c->skipLogged = true;
        co_return;
    }
    c->polling = true;
    std::optional<QString> failure;
    try {
        co_await runPoll(c);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    c->polling = false;
    c->skipLogged = false;
    if (failure)
        logError(QStringLiteral("Background poll failed:"), *failure);
}

} // namespace

AttentionScheduler::AttentionScheduler(std::shared_ptr<ConnectorRegistry> registry,
                                       NotificationFacade &notifications, ReplaceLists replaceLists,
                                       QObject *parent)
    : QObject(parent),
      collaborators_(std::make_shared<detail::PollCollaborators>(detail::PollCollaborators{
          std::move(registry), &notifications, std::move(replaceLists)})) {
    timer_.setParent(this); // so that tests can find it by name
    timer_.setObjectName(QStringLiteral("backgroundPollTimer"));
    timer_.setInterval(POLL_INTERVAL_MS);
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, &AttentionScheduler::onTimeout);
}

AttentionScheduler::~AttentionScheduler() {
    collaborators_->replaceLists = nullptr;
}

void AttentionScheduler::start() {
    if (!timer_.isActive())
        timer_.start();
}

void AttentionScheduler::stop() {
    timer_.stop();
}

QCoro::Task<void> AttentionScheduler::backgroundPoll() {
    return pollOnce(collaborators_);
}

void AttentionScheduler::onTimeout() {
    // Not awaited: a poll still running when the next one comes due makes that one a skip.
    runOwned(this, backgroundPoll(), [this] { emit pollFinished(); });
}

} // namespace tideloom::ui
