#include "ui/views/mentionpanel.h"

#include "ui/bridge/ownedtask.h"
#include "ui/theme/texthelpers.h"
#include "ui/views/displaytext.h"
#include "ui/views/keyboard.h"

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
    if (!canReply())
        return sending_ ? QStringLiteral("Marking done…") : QStringLiteral("Mark done");
    return sending_ ? QStringLiteral("Sending…") : QStringLiteral("Send reply");
}

void MentionPanel::setNoReplySource(const QString &sourceName) {
    // Null means "replies go out"; a source without a name is still one that takes none.
    noReplySource_ = sourceName.isNull() ? QStringLiteral("") : sourceName;
    emit replyTargetChanged();
    emit sendingChanged(); // the button's words
}

QString MentionPanel::replyNote() const {
    if (canReply())
        return {};
    return QStringLiteral("Replies to ") + noReplySource_ +
           QStringLiteral(" are not sent from Tideloom — marking it done");
}

void MentionPanel::setMention(const Mention &mention) {
    if (mention == mention_)
        return;
    const bool addressChanged = mention.url != mention_.url;
    mention_ = mention;
    emit mentionChanged();
    if (addressChanged)
        emit openTargetChanged();
}

void MentionPanel::setSourceName(const QString &sourceName) {
    if (sourceName == sourceName_)
        return;
    sourceName_ = sourceName;
    emit openTargetChanged();
}

bool MentionPanel::canOpen() const {
    return !sourceName_.isEmpty() && !mention_.url.trimmed().isEmpty() && actions_.open;
}

QString MentionPanel::openLabel() const {
    return canOpen() ? QStringLiteral("Open in ") + sourceName_ : QString();
}

void MentionPanel::openAtSource() {
    if (canOpen())
        runOwned(this, openInBrowser()); // a failure shows in the panel while it lives
}

QCoro::Task<void> MentionPanel::openInBrowser() {
    QPointer<MentionPanel> self(this);
    setError({});
    QString failure;
    try {
        co_await actions_.open(mention_.url);
        co_return;
    } catch (...) {
        failure = errorText(std::current_exception(), QStringLiteral("Failed to open it"));
    }
    if (self)
        setError(failure);
}

QString MentionPanel::sendTooltip() const {
    return withShortcut(canReply() ? QStringLiteral("Send reply") : QStringLiteral("Mark done"),
                        KeyAction::Send);
}

QString MentionPanel::snoozeTooltip() const {
    return withShortcut(QStringLiteral("Snooze"), KeyAction::Snooze);
}

QString MentionPanel::dismissTooltip() const {
    return withShortcut(QStringLiteral("Dismiss"), KeyAction::Dismiss);
}

QString MentionPanel::closeTooltip() const {
    return withShortcut(QStringLiteral("Close"), KeyAction::Close);
}

void MentionPanel::requestReplyFocus() {
    replyFocusRequested_ = true;
    emit replyFocusRequestedChanged();
}

void MentionPanel::send() {
    if (sending_)
        return;
    runOwned(this, sendReply()); // it reports into the panel while the panel lives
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
