#pragma once

#include "ui/store/records.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

namespace tideloom::ui {

// What the detail panel asks of whoever opened it.
struct MentionPanelActions {
    // Sends the reply and marks the mention done; fails with a display text.
    std::function<QCoro::Task<void>(Mention mention, QString text)> send;
    std::function<void()> close;
    std::function<void(QString id)> snooze;
    std::function<void(QString id)> dismiss;
    // Opens the address in the browser; fails with a display text.
    std::function<QCoro::Task<void>(QString url)> open;
};

// The detail panel of one opened mention: what it shows of the record, and its own draft,
// sending flag and error line. One panel lives from the mention's opening to its closing; the
// draft starts from the record's prepared reply and later changes of the record leave it alone.
class MentionPanel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString mentionId READ mentionId CONSTANT)
    Q_PROPERTY(QString source READ source NOTIFY mentionChanged)
    Q_PROPERTY(QString contextTitle READ contextTitle NOTIFY mentionChanged)
    Q_PROPERTY(QString author READ author NOTIFY mentionChanged)
    Q_PROPERTY(QString message READ message NOTIFY mentionChanged)
    Q_PROPERTY(bool hasDue READ hasDue NOTIFY mentionChanged)
    Q_PROPERTY(QString dueLabel READ dueLabel NOTIFY mentionChanged)
    Q_PROPERTY(QString postedLabel READ postedLabel NOTIFY mentionChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY sendingChanged)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY sendingChanged)
    Q_PROPERTY(bool canReply READ canReply NOTIFY replyTargetChanged)
    Q_PROPERTY(bool replyFocusRequested READ replyFocusRequested NOTIFY replyFocusRequestedChanged)
    Q_PROPERTY(QString replyNote READ replyNote NOTIFY replyTargetChanged)
    Q_PROPERTY(QString sendTooltip READ sendTooltip NOTIFY replyTargetChanged)
    Q_PROPERTY(QString snoozeTooltip READ snoozeTooltip CONSTANT)
    Q_PROPERTY(QString dismissTooltip READ dismissTooltip CONSTANT)
    Q_PROPERTY(QString closeTooltip READ closeTooltip CONSTANT)
    Q_PROPERTY(bool canOpen READ canOpen NOTIFY openTargetChanged)
    Q_PROPERTY(QString openLabel READ openLabel NOTIFY openTargetChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool showError READ showError NOTIFY errorChanged)

  public:
    MentionPanel(Mention mention, MentionPanelActions actions, QObject *parent = nullptr);

    QString mentionId() const { return mention_.id; }
    QString source() const { return mention_.source; }
    QString contextTitle() const;
    QString author() const;
    QString message() const;
    bool hasDue() const;
    QString dueLabel() const;
    QString postedLabel() const;

    QString draft() const { return draft_; }
    void setDraft(const QString &draft);
    bool sending() const { return sending_; }
    QString sendLabel() const;
    bool sendEnabled() const { return !sending_; }
    // Whether Send delivers the text. A source that takes no replies from here (named
    // `sourceName`) only has its mention marked done, and the panel says so up front.
    bool canReply() const { return noReplySource_.isNull(); }
    void setNoReplySource(const QString &sourceName);
    QString replyNote() const;
    // The panel's controls with their keys, as their tooltips read.
    QString sendTooltip() const;
    QString snoozeTooltip() const;
    QString dismissTooltip() const;
    QString closeTooltip() const;
    // The reply box should take the keyboard focus (the panel was opened to reply).
    void requestReplyFocus();
    bool replyFocusRequested() const { return replyFocusRequested_; }
    QString error() const { return error_; }
    bool showError() const { return !error_.isEmpty(); }

    // "Open in Slack": the mention at its source, in the browser. Offered when the record has
    // an address and the source a name.
    void setSourceName(const QString &sourceName);
    bool canOpen() const;
    QString openLabel() const;

    // The record as the root now holds it (a reload may have changed it).
    void setMention(const Mention &mention);
    const Mention &mention() const { return mention_; }

    Q_INVOKABLE void send();
    Q_INVOKABLE void close();
    Q_INVOKABLE void snooze();
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void openAtSource();

    // The send itself, for callers that wait for it.
    QCoro::Task<void> sendReply();
    // The opening itself, for callers that wait for it.
    QCoro::Task<void> openInBrowser();

  signals:
    void mentionChanged();
    void draftChanged();
    void sendingChanged();
    void errorChanged();
    void replyTargetChanged();
    void replyFocusRequestedChanged();
    void openTargetChanged();

  private:
    void setSending(bool sending);
    void setError(const QString &error);

    Mention mention_;
    MentionPanelActions actions_;
    QString draft_;
    bool sending_ = false;
    QString error_;
    QString noReplySource_;
    QString sourceName_;
    bool replyFocusRequested_ = false;
};

} // namespace tideloom::ui
