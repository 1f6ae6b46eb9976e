#pragma once

#include "ui/store/records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace tideloom::ui {

class ConnectorRegistry;
class NotificationFacade;

namespace detail {
struct PollCollaborators;
}

// Raises at most one desktop notification about new items after the user's sync.
// Nothing when `items` is empty; when notifications are not permitted it asks once more and,
// still refused, stops quietly. A failure of the permission check or of showing the
// notification is thrown to the caller.
QCoro::Task<void> notifyNewItems(NotificationFacade &notifications, QList<Mention> items);

// The five-minute background poll: sync every source, hand the fresh lists to the application
// root, then decide by the user's cadence and quiet hours whether to raise one notification.
// The only place in the UI layer that raises notifications.
//
// The registry and the notification facade must outlive every poll in flight; the lists
// callback is dropped when the scheduler goes away, so a late poll never reaches a gone root.
class AttentionScheduler : public QObject {
    Q_OBJECT

  public:
    // Receives the mention list (newest first) and the connection list a poll read right after
    // its sync.
    using ReplaceLists = std::function<void(QList<Mention>, QList<Connection>)>;

    AttentionScheduler(std::shared_ptr<ConnectorRegistry> registry,
                       NotificationFacade &notifications, ReplaceLists replaceLists,
                       QObject *parent = nullptr);
    ~AttentionScheduler() override;

    // Starts the repeating timer; its first poll comes one period later. Starting a running
    // scheduler changes nothing. Stopping lets polls in flight finish.
    void start();
    void stop();
    bool isRunning() const { return timer_.isActive(); }

    // One poll. Never fails: a failure ends the poll and is logged as
    // "Background poll failed:" with the error. A poll asked for while another is in flight
    // does nothing; the first such skip during that poll is logged as
    // "Background poll skipped:".
    QCoro::Task<void> backgroundPoll();

  signals:
    // A poll started by the timer has ended (successfully or not).
    void pollFinished();

  private:
    void onTimeout();

    std::shared_ptr<detail::PollCollaborators> collaborators_;
    QTimer timer_;
};

} // namespace tideloom::ui
