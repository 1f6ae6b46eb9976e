#include "ui/app/waitingsummary.h"

namespace tideloom::ui {

void WaitingSummary::setMentions(const QList<Mention> &mentions, bool looking) {
    QSet<QString> waiting;
    for (const Mention &mention : mentions) {
        if (mention.status == MentionStatus::New)
            waiting.insert(mention.id);
    }
    const int before = count();
    const bool unseenBefore = unseen_;
    waiting_ = std::move(waiting);
    if (looking)
        seen_ = waiting_;
    // Handled mentions leave both sets, so one that comes back later counts as new again.
    seen_.intersect(waiting_);
    unseen_ = !(waiting_ - seen_).isEmpty();
    if (count() != before || unseen_ != unseenBefore)
        emit changed();
}

void WaitingSummary::markSeen() {
    seen_ = waiting_;
    if (unseen_) {
        unseen_ = false;
        emit changed();
    }
}

} // namespace tideloom::ui
