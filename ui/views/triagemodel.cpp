#include "ui/views/triagemodel.h"

#include "ui/bridge/clock.h"
#include "ui/theme/colortables.h"
#include "ui/theme/texthelpers.h"
#include "ui/views/displaytext.h"

namespace tideloom::ui {

const QList<BucketSection> BUCKET_SECTIONS{
    {UrgencyBucket::Overdue, QStringLiteral("Overdue")},
    {UrgencyBucket::Today, QStringLiteral("Today")},
    {UrgencyBucket::Week, QStringLiteral("This week")},
    {UrgencyBucket::Someday, QStringLiteral("Someday")},
};

QString greeting(const QDateTime &localNow) {
    const int hour = localNow.time().hour();
    if (hour < 12)
        return QStringLiteral("Good morning");
    if (hour < 18)
        return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

QString triageHeading(const QString &greeting, const std::optional<QString> &userName) {
    if (!hasText(userName))
        return greeting;
    return greeting + QStringLiteral(", ") + *userName;
}

QString waitingCountLine(int waiting) {
    return QString::number(waiting) + QStringLiteral(" things are waiting for you.");
}

QList<Mention> waitingMentions(const QList<Mention> &mentions) {
    QList<Mention> waiting;
    for (const Mention &mention : mentions) {
        if (mention.status == MentionStatus::New)
            waiting.append(mention);
    }
    return waiting;
}

QList<TriageSection> triageSections(const QList<Mention> &mentions) {
    QList<TriageSection> sections;
    for (const BucketSection &section : BUCKET_SECTIONS)
        sections.append({section.bucket, section.label, {}});
    for (const Mention &mention : mentions) {
        if (mention.status != MentionStatus::New)
            continue;
        for (TriageSection &section : sections) {
            if (section.bucket == mention.urgencyBucket) {
                section.items.append(mention);
                break;
            }
        }
    }
    sections.removeIf([](const TriageSection &section) { return section.items.isEmpty(); });
    return sections;
}

TriageModel::TriageModel(QObject *parent) : QAbstractListModel(parent) {
    refreshSummary();
}

int TriageModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant TriageModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = rows_.at(index.row());
    const Mention &mention = row.mention;
    switch (role) {
    case KindRole:
        return row.header ? QStringLiteral("header") : QStringLiteral("card");
    case BucketRole:
        return row.bucket;
    case LabelRole:
        return row.label;
    case CountRole:
        return row.count;
    case DotColorRole:
        return bucketColors(row.bucket).foreground;
    case MentionIdRole:
        return mention.id;
    case SourceRole:
        return mention.source;
    case ContextTitleRole:
        return flowText(mention.contextTitle);
    case AuthorRole:
        return flowText(mention.author);
    case BylineRole:
        return QStringLiteral("· ") + flowText(mention.author);
    case SnippetRole:
        return flowText(mention.snippet);
    case HasDueRole:
        return hasText(mention.dueDate);
    case DueTextRole:
        return mention.dueDate.value_or(QString());
    case DueBackgroundRole:
        return bucketColors(mention.urgencyBucket).background;
    case DueForegroundRole:
        return bucketColors(mention.urgencyBucket).foreground;
    case RelativeTimeRole:
        return row.header ? QString() : relativeTime(mention.createdAt);
    case LastInSectionRole:
        return row.lastInSection;
    default:
        return {};
    }
}

QHash<int, QByteArray> TriageModel::roleNames() const {
    return {
        {KindRole, "kind"},
        {BucketRole, "bucket"},
        {LabelRole, "label"},
        {CountRole, "count"},
        {DotColorRole, "dotColor"},
        {MentionIdRole, "mentionId"},
        {SourceRole, "source"},
        {ContextTitleRole, "contextTitle"},
        {AuthorRole, "author"},
        {BylineRole, "byline"},
        {SnippetRole, "snippet"},
        {HasDueRole, "hasDue"},
        {DueTextRole, "dueText"},
        {DueBackgroundRole, "dueBackground"},
        {DueForegroundRole, "dueForeground"},
        {RelativeTimeRole, "relativeTime"},
        {LastInSectionRole, "lastInSection"},
    };
}

void TriageModel::setMentions(const QList<Mention> &mentions) {
    mentions_ = mentions;
    rebuild();
}

void TriageModel::setUserName(const std::optional<QString> &userName) {
    userName_ = userName;
    refreshSummary();
}

QString TriageModel::mentionIdAt(int row) const {
    if (row < 0 || row >= rows_.size() || rows_.at(row).header)
        return {};
    return rows_.at(row).mention.id;
}

void TriageModel::rebuild() {
    QList<Row> rows;
    for (const TriageSection &section : triageSections(mentions_)) {
        rows.append({true, section.bucket, section.label, int(section.items.size()), false, {}});
        for (qsizetype i = 0; i < section.items.size(); ++i) {
            const bool last = i == section.items.size() - 1;
            rows.append({false, section.bucket, {}, 0, last, section.items.at(i)});
        }
    }

    // A redraw with the same rows in the same places (the usual poll) updates them in place, so
    // the list keeps its scroll position; anything else rebuilds the list.
    const auto sameShape = [&] {
        if (rows.size() != rows_.size())
            return false;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const Row &a = rows.at(i);
            const Row &b = rows_.at(i);
            if (a.header != b.header || a.bucket != b.bucket || a.mention.id != b.mention.id)
                return false;
        }
        return true;
    }();
    if (sameShape) {
        rows_ = std::move(rows);
        if (!rows_.isEmpty())
            emit dataChanged(index(0), index(int(rows_.size()) - 1));
    } else {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    waiting_ = int(waitingMentions(mentions_).size());
    refreshSummary();
}

void TriageModel::refreshSummary() {
    heading_ = triageHeading(greeting(clock().nowLocal()), userName_);
    countLine_ = waitingCountLine(waiting_);
    emit summaryChanged();
}

} // namespace tideloom::ui
