#include "ui/views/triagemodel.h"

#include "ui/bridge/clock.h"
#include "ui/theme/colortables.h"
#include "ui/theme/texthelpers.h"
#include "ui/views/accessibletext.h"
#include "ui/views/displaytext.h"

#include <QHash>
#include <algorithm>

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
    if (waiting == 1)
        return QStringLiteral("1 thing is waiting for you.");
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

QList<TriageSectionIndices> triageSectionIndices(const QList<Mention> &mentions) {
    QList<TriageSectionIndices> sections;
    for (const BucketSection &section : BUCKET_SECTIONS)
        sections.append({section.bucket, section.label, {}});
    for (qsizetype i = 0; i < mentions.size(); ++i) {
        const Mention &mention = mentions.at(i);
        if (mention.status != MentionStatus::New)
            continue;
        for (TriageSectionIndices &section : sections) {
            if (section.bucket == mention.urgencyBucket) {
                section.items.append(i);
                break;
            }
        }
    }
    sections.removeIf([](const TriageSectionIndices &section) { return section.items.isEmpty(); });
    return sections;
}

QList<TriageSection> triageSections(const QList<Mention> &mentions) {
    QList<TriageSection> sections;
    for (const TriageSectionIndices &found : triageSectionIndices(mentions)) {
        TriageSection section{found.bucket, found.label, {}};
        section.items.reserve(found.items.size());
        for (const qsizetype i : found.items)
            section.items.append(mentions.at(i));
        sections.append(std::move(section));
    }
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
    const Section &section = sections_.at(row.section);
    static const Mention kNoMention;
    const Mention &mention = row.header() ? kNoMention : mentions_.at(row.mention);
    switch (role) {
    case KindRole:
        return row.header() ? QStringLiteral("header") : QStringLiteral("card");
    case BucketRole:
        return section.bucket;
    case LabelRole:
        return row.header() ? section.label : QString();
    case CountRole:
        return row.header() ? section.count : 0;
    case DotColorRole:
        return bucketColors(section.bucket).foreground;
    case MentionIdRole:
        return mention.id;
    case SourceRole:
        return mention.source;
    case ContextTitleRole:
        return flowText(mention.contextTitle);
    case AuthorRole:
        return flowText(mention.author);
    case BylineRole:
        return QStringLiteral("· ") + isolated(flowText(mention.author));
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
        return row.header() ? QString() : relativeTime(mention.createdAt);
    case LastInSectionRole:
        return row.lastInSection;
    case CurrentRole:
        return !row.header() && !currentId_.isEmpty() && mention.id == currentId_;
    case AccessibleNameRole:
        return row.header() ? sectionAccessibleName(section.label, section.count)
                            : cardAccessibleName(mention);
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
        {CurrentRole, "current"},
        {AccessibleNameRole, "accessibleName"},
    };
}

void TriageModel::setMentions(const QList<Mention> &mentions) {
    rebuild(mentions);
}

void TriageModel::setUserName(const std::optional<QString> &userName) {
    userName_ = userName;
    refreshSummary();
}

QString TriageModel::mentionIdAt(int row) const {
    if (row < 0 || row >= rows_.size() || rows_.at(row).header())
        return {};
    return mentions_.at(rows_.at(row).mention).id;
}

QStringList TriageModel::cardIds() const {
    QStringList ids;
    for (const Row &row : rows_) {
        if (!row.header())
            ids << mentions_.at(row.mention).id;
    }
    return ids;
}

int TriageModel::rowOf(const QString &mentionId) const {
    if (mentionId.isEmpty())
        return -1;
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        const Row &row = rows_.at(i);
        if (!row.header() && mentions_.at(row.mention).id == mentionId)
            return int(i);
    }
    return -1;
}

int TriageModel::currentRow() const {
    return rowOf(currentId_);
}

void TriageModel::setCurrentMentionId(const QString &id) {
    if (id == currentId_)
        return;
    const int before = rowOf(currentId_);
    currentId_ = id;
    const int after = rowOf(currentId_);
    for (const int row : {before, after}) {
        if (row >= 0)
            emit dataChanged(index(row), index(row), {CurrentRole});
    }
    emit currentChanged();
}

void TriageModel::rebuild(QList<Mention> mentions) {
    // The same list again (the usual poll): only the times move on.
    if (mentions == mentions_) {
        mentions_ = std::move(mentions); // share the caller's copy, let go of ours
        if (!rows_.isEmpty())
            emit dataChanged(index(0), index(int(rows_.size()) - 1));
        refreshSummary();
        return;
    }

    QList<Section> sections;
    QList<Row> rows;
    const QList<TriageSectionIndices> found = triageSectionIndices(mentions);
    qsizetype cards = 0;
    for (const TriageSectionIndices &section : found)
        cards += section.items.size();
    rows.reserve(found.size() + cards);
    // Every waiting mention counts, also one whose bucket has no section.
    const int waiting = int(std::count_if(mentions.cbegin(), mentions.cend(), [](const Mention &m) {
        return m.status == MentionStatus::New;
    }));
    for (const TriageSectionIndices &section : found) {
        const qsizetype at = sections.size();
        sections.append({section.bucket, section.label, int(section.items.size())});
        rows.append({at, -1, false});
        for (qsizetype i = 0; i < section.items.size(); ++i)
            rows.append({at, section.items.at(i), i == section.items.size() - 1});
    }

    applyRows(std::move(mentions), std::move(sections), std::move(rows));
    waiting_ = waiting;
    refreshSummary();
    emit currentChanged();
}

QString TriageModel::rowKey(const QList<Mention> &mentions, const QList<Section> &sections,
                            const Row &row) {
    const QString &bucket = sections.at(row.section).bucket;
    return row.header() ? QStringLiteral("h:") + bucket
                        : QStringLiteral("c:") + bucket + QLatin1Char(':') +
                              mentions.at(row.mention).id;
}

// Takes the list from the rows it shows now to `rows` by removing the rows that went (or moved:
// those off the longest run of rows that kept their order) and inserting the ones that came,
// so the view keeps its scroll position, its current card and every delegate that stays. What
// stays is then refreshed in place: counts, texts and relative times may have moved on.
void TriageModel::applyRows(QList<Mention> mentions, QList<Section> sections, QList<Row> rows) {
    QHash<QString, qsizetype> newAt;
    newAt.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        newAt.insert(rowKey(mentions, sections, rows.at(i)), i);

    // Where each shown row goes (-1: it goes away), and which of them keep their order.
    QList<qsizetype> target(rows_.size(), -1);
    for (qsizetype i = 0; i < rows_.size(); ++i)
        target[i] = newAt.value(rowKey(mentions_, sections_, rows_.at(i)), -1);
    QList<bool> keep(rows_.size(), false);
    {
        // Longest increasing run of targets (patience sorting), kept rows in it.
        QList<qsizetype> tails;   // index into rows_ of the smallest tail of each length
        QList<qsizetype> before(rows_.size(), -1);
        for (qsizetype i = 0; i < rows_.size(); ++i) {
            if (target.at(i) < 0)
                continue;
            const auto at = std::lower_bound(tails.begin(), tails.end(), target.at(i),
                                             [&](qsizetype a, qsizetype t) {
                                                 return target.at(a) < t;
                                             });
            if (at != tails.begin())
                before[i] = *(at - 1);
            if (at == tails.end())
                tails.append(i);
            else
                *at = i;
        }
        for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = before.at(i))
            keep[i] = true;
    }

    // Removals, last run first, while the rows still name the old list.
    for (qsizetype end = rows_.size(); end > 0;) {
        if (keep.at(end - 1)) {
            --end;
            continue;
        }
        qsizetype first = end - 1;
        while (first > 0 && !keep.at(first - 1))
            --first;
        beginRemoveRows({}, int(first), int(end - 1));
        rows_.remove(first, end - first);
        keep.remove(first, end - first);
        target.remove(first, end - first);
        endRemoveRows();
        end = first;
    }

    // What stays now names the new list; the rows that came go in around it.
    mentions_ = std::move(mentions);
    sections_ = std::move(sections);
    for (qsizetype i = 0; i < rows_.size(); ++i)
        rows_[i] = rows.at(target.at(i));
    qsizetype shown = 0; // rows of rows_ already in their final place
    for (qsizetype i = 0; i < rows.size();) {
        if (shown < target.size() && target.at(shown) == i) {
            ++shown;
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < rows.size() && !(shown < target.size() && target.at(shown) == end))
            ++end;
        beginInsertRows({}, int(i), int(end - 1));
        rows_.insert(i, end - i, Row{});
        for (qsizetype k = i; k < end; ++k)
            rows_[k] = rows.at(k);
        target.insert(shown, end - i, -1);
        shown += end - i;
        endInsertRows();
        i = end;
    }
    if (!rows_.isEmpty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

void TriageModel::refreshSummary() {
    heading_ = triageHeading(greeting(clock().nowLocal()), userName_);
    countLine_ = waitingCountLine(waiting_);
    emit summaryChanged();
}

} // namespace tideloom::ui
