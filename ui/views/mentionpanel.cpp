#include "ui/views/mentionpanel.h"

#include "ui/theme/texthelpers.h"
#include "ui/views/displaytext.h"

#include <QPointer>

namespace tideloom::ui {

MentionPanel::MentionPanel(Mention mention, MentionPanelActions actions, QObject *parent)
    : QObject(parent), mention_(std::move(mention)), actions_(std::move(actions)),
      draft_(mention_.draftReply.value_or(QString())) {}

QString MentionPanel::contextTitle() const {
    return flowText(mention_.contextTitle);
}
QString MentionPanel::author() const {
    return flowText(mention_.author);
}
QString MentionPanel::message() const {
    return flowText(mention_.fullContext);
}
bool MentionPanel::hasDue() const {
    return hasText(mention_.dueDate);
}

QString MentionPanel::dueLabel() const {
    return hasDue() ? QStringLiteral("Due ") + *mention_.dueDate : QString();
}

QString MentionPanel::postedLabel() const {
    return QStringLiteral("Posted ") + relativeTime(mention_.createdAt);
}

void MentionPanel::setDraft(const QString &draft) {
    if (draft == draft_)
        return;
    draft_ = draft;
    emit draftChanged();
}

QString MentionPanel::sendLabel() const {
    return sending_ ? QStringLiteral("Sending…") : QStringLiteral("Send reply");
}

void MentionPanel::setMention(const Mention &mention) {
    if (mention == mention_)
        return;
    mention_ = mention;
    emit mentionChanged();
}

void MentionPanel::send() {
    if (sending_)
        return;
    sendReply(); // runs on by itself; it reports into the panel while the panel lives
}

QCoro::Task<void> MentionPanel::sendReply() {
    QPointer<MentionPanel> self(this);
    setError({});
    setSending(true);
    QString failure;
    bool failed = false;
    try {
        co_await actions_.send(mention_, draft_);
    } catch (...) {
        failed = true;
        failure = errorText(std::current_exception(), QStringLiteral("Failed to send"));
    }
    // On success the opener has closed the panel; after a close nothing is shown anywhere.
    if (!self)
        co_return;
    if (failed)
        setError(failure);
    setSending(false);
}

void MentionPanel::close() {
    if (actions_.close)
        actions_.close();
}

void MentionPanel::snooze() {
    if (actions_.snooze)
        actions_.snooze(mention_.id);
}

void MentionPanel::dismiss() {
    if (actions_.dismiss)
        actions_.dismiss(mention_.id);
}

void MentionPanel::setSending(bool sending) {
    if (sending == sending_)
        return;
    sending_ = sending;
    emit sendingChanged();
}

void MentionPanel::setError(const QString &error) {
    if (error == error_)
        return;
    error_ = error;
    emit errorChanged();
}

} // namespace tideloom::ui
