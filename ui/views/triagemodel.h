#pragma once

#include "ui/store/records.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace tideloom::ui {

// One urgency bucket as Triage shows it, in the order the sections appear.
struct BucketSection {
    QString bucket;
    QString label;
};
extern const QList<BucketSection> BUCKET_SECTIONS;

// A section with the waiting mentions of its bucket, in list order.
struct TriageSection {
    QString bucket;
    QString label;
    QList<Mention> items;
};

// "Good morning" before noon, "Good afternoon" before 18:00, then "Good evening", by the hour
// of `localNow` in its own time zone.
QString greeting(const QDateTime &localNow);
// The greeting, with ", " and the name when a non-empty name is known.
QString triageHeading(const QString &greeting, const std::optional<QString> &userName);
// "<n> things are waiting for you.", and "1 thing is waiting for you." for one.
QString waitingCountLine(int waiting);
// The mentions whose status is "new", in list order.
QList<Mention> waitingMentions(const QList<Mention> &mentions);
// The waiting mentions by bucket, in BUCKET_SECTIONS order; empty buckets are left out.
QList<TriageSection> triageSections(const QList<Mention> &mentions);
// The same sections holding positions in `mentions` instead of copies.
struct TriageSectionIndices {
    QString bucket;
    QString label;
    QList<qsizetype> items;
};
QList<TriageSectionIndices> triageSectionIndices(const QList<Mention> &mentions);

// Triage as a flat list the view can virtualise: each section is a header row followed by
// one card row per mention. The heading and the count line are properties of the model.
class TriageModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString heading READ heading NOTIFY summaryChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY summaryChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY summaryChanged)
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentChanged)

  public:
    enum Roles {
        KindRole = Qt::UserRole + 1, // "header" or "card"
        BucketRole,
        // header rows
        LabelRole,
        CountRole,
        DotColorRole,
        // card rows
        MentionIdRole,
        SourceRole,
        ContextTitleRole,
        AuthorRole,
        BylineRole, // "· " and the author, as the card shows it after the title
        SnippetRole,
        HasDueRole,
        DueTextRole,
        DueBackgroundRole,
        DueForegroundRole,
        RelativeTimeRole,
        LastInSectionRole,
        CurrentRole, // the card the keyboard acts on
        AccessibleNameRole,
    };
    Q_ENUM(Roles)

    explicit TriageModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Redraws from the root's state. The greeting and the relative times are read from the
    // clock at each redraw.
    void setMentions(const QList<Mention> &mentions);
    void setUserName(const std::optional<QString> &userName);

    QString heading() const { return heading_; }
    QString countLine() const { return countLine_; }
    bool empty() const { return rows_.isEmpty(); }
    int waitingCount() const { return waiting_; }
    // The id of the mention on a card row, empty for a header row.
    Q_INVOKABLE QString mentionIdAt(int row) const;
    // The ids of the cards, top to bottom.
    QStringList cardIds() const;
    // The card the keyboard acts on (none: the empty text); its row, or -1 when not listed.
    void setCurrentMentionId(const QString &id);
    int currentRow() const;

  signals:
    void summaryChanged();
    void currentChanged();

  private:
    // A header row names its section; a card row also names its mention's position in the
    // list, so a row costs a few bytes whatever the mention holds.
    struct Section {
        QString bucket;
        QString label;
        int count = 0;
    };
    struct Row {
        qsizetype section = 0;
        qsizetype mention = -1; // -1: the section's header
        bool lastInSection = false;
        bool header() const { return mention < 0; }
    };
    void rebuild(QList<Mention> mentions);
    void applyRows(QList<Mention> mentions, QList<Section> sections, QList<Row> rows);
    static QString rowKey(const QList<Mention> &mentions, const QList<Section> &sections,
                          const Row &row);
    void refreshSummary();
    int rowOf(const QString &mentionId) const;

    QList<Mention> mentions_;
    std::optional<QString> userName_;
    QList<Section> sections_;
    QList<Row> rows_;
    int waiting_ = 0;
    QString currentId_;
    QString heading_;
    QString countLine_;
};

} // namespace tideloom::ui
