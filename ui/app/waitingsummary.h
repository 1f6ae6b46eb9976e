#pragma once

#include "ui/store/records.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace tideloom::ui {

// What the tray says about the mention list: how many mentions wait (status "new", the ones
// Triage shows) and whether any of them arrived since the user last had the window in front.
class WaitingSummary : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    int count() const { return int(waiting_.size()); }
    bool unseen() const { return unseen_; }

    // The mention list changed. While the user is looking (`looking`), everything counts as seen.
    void setMentions(const QList<Mention> &mentions, bool looking);
    // The user has the window in front: what waits now has been seen.
    void markSeen();

  signals:
    void changed();

  private:
    QSet<QString> waiting_;
    QSet<QString> seen_;
    bool unseen_ = false;
};

} // namespace tideloom::ui
