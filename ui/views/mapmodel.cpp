#include "ui/views/mapmodel.h"

#include "ui/theme/texthelpers.h"
#include "ui/views/accessibletext.h"
#include "ui/views/displaytext.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace tideloom::ui {

namespace {
constexpr qreal kItemWidth = 220;
constexpr qreal kItemGap = 40;

QVariantMap cardMap(const Mention &mention, bool hub, bool dashed, bool current) {
    return {
        {QStringLiteral("current"), current},
        {QStringLiteral("accessibleName"), cardAccessibleName(mention)},
        {QStringLiteral("mentionId"), mention.id},
        {QStringLiteral("source"), mention.source},
        {QStringLiteral("contextTitle"), flowText(mention.contextTitle)},
        {QStringLiteral("metaLine"), isolated(flowText(mention.author)) + QStringLiteral(" · ") +
                                         relativeTime(mention.createdAt)},
        {QStringLiteral("hub"), hub},
        {QStringLiteral("dashed"), dashed},
    };
}
} // namespace

MapBoardIndices mapBoardIndices(const QList<Mention> &mentions) {
    MapBoardIndices board;
    QList<QList<qsizetype>> threads;
    QHash<QString, qsizetype> threadIndex;
    for (qsizetype i = 0; i < mentions.size(); ++i) {
        const Mention &mention = mentions.at(i);
        if (mention.status != MentionStatus::New)
            continue;
        if (!hasText(mention.threadId)) {
            board.loose.append(i);
            continue;
        }
        const auto found = threadIndex.constFind(*mention.threadId);
        if (found == threadIndex.constEnd()) {
            threadIndex.insert(*mention.threadId, threads.size());
            threads.append(QList<qsizetype>{i});
        } else {
            threads[*found].append(i);
        }
    }
    for (QList<qsizetype> &members : threads) {
        if (members.size() < 2) {
            board.loose.append(members.first());
            continue;
        }
        std::stable_sort(members.begin(), members.end(), [&](qsizetype a, qsizetype b) {
            return QString::compare(mentions.at(a).createdAt, mentions.at(b).createdAt) < 0;
        });
        board.groups.append(std::move(members));
    }
    return board;
}

MapBoard mapBoard(const QList<Mention> &mentions) {
    const MapBoardIndices found = mapBoardIndices(mentions);
    MapBoard board;
    for (const QList<qsizetype> &members : found.groups) {
        QList<Mention> group;
        for (const qsizetype i : members)
            group.append(mentions.at(i));
        board.groups.append(std::move(group));
    }
    for (const qsizetype i : found.loose)
        board.loose.append(mentions.at(i));
    return board;
}

int mapItemsPerRow(qreal availableWidth) {
    return std::max(1, int(std::floor((availableWidth + kItemGap) / (kItemWidth + kItemGap))));
}

MapModel::MapModel(QObject *parent) : QAbstractListModel(parent) {}

int MapModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : lines_;
}

QVariant MapModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int first = index.row() * perRow_;
    switch (role) {
    case ItemsRole: {
        QVariantList items;
        const int end = std::min(itemCount(), first + perRow_);
        for (int item = first; item < end; ++item)
            items.append(itemAt(item));
        return items;
    }
    case FirstItemIndexRole:
        return first;
    default:
        return {};
    }
}

QHash<int, QByteArray> MapModel::roleNames() const {
    return {{ItemsRole, "items"}, {FirstItemIndexRole, "firstItemIndex"}};
}

void MapModel::setMentions(const QList<Mention> &mentions) {
    // The same list again (the usual poll): only the times move on.
    if (mentions == mentions_) {
        mentions_ = mentions;
        relayout(true);
        return;
    }
    MapBoardIndices board = mapBoardIndices(mentions);
    const bool wasEmpty = board_.empty();
    const auto sameIds = [&] {
        if (board.groups.size() != board_.groups.size() ||
            board.loose.size() != board_.loose.size())
            return false;
        const auto same = [&](qsizetype a, qsizetype b) {
            return mentions.at(a).id == mentions_.at(b).id;
        };
        for (qsizetype g = 0; g < board.groups.size(); ++g) {
            const QList<qsizetype> &now = board.groups.at(g);
            const QList<qsizetype> &before = board_.groups.at(g);
            if (now.size() != before.size() ||
                !std::equal(now.cbegin(), now.cend(), before.cbegin(), same))
                return false;
        }
        return std::equal(board.loose.cbegin(), board.loose.cend(), board_.loose.cbegin(), same);
    }();
    mentions_ = mentions;
    board_ = std::move(board);
    relayout(sameIds);
    if (wasEmpty != board_.empty())
        emit emptyChanged();
}

void MapModel::setAvailableWidth(qreal width) {
    if (qFuzzyCompare(width, availableWidth_))
        return;
    const int before = itemsPerRow();
    availableWidth_ = width;
    if (itemsPerRow() != before)
        relayout(false);
    emit availableWidthChanged();
}

QStringList MapModel::cardIds() const {
    QStringList ids;
    for (const QList<qsizetype> &members : board_.groups) {
        for (const qsizetype i : members)
            ids << mentions_.at(i).id;
    }
    for (const qsizetype i : board_.loose)
        ids << mentions_.at(i).id;
    return ids;
}

int MapModel::lineOf(const QString &mentionId) const {
    if (mentionId.isEmpty())
        return -1;
    int item = 0;
    for (const QList<qsizetype> &members : board_.groups) {
        for (const qsizetype i : members) {
            if (mentions_.at(i).id == mentionId)
                return item / perRow_;
        }
        ++item;
    }
    for (const qsizetype i : board_.loose) {
        if (mentions_.at(i).id == mentionId)
            return item / perRow_;
        ++item;
    }
    return -1;
}

int MapModel::currentLine() const {
    return lineOf(currentId_);
}

void MapModel::setCurrentMentionId(const QString &id) {
    if (id == currentId_)
        return;
    const int before = lineOf(currentId_);
    currentId_ = id;
    const int after = lineOf(currentId_);
    for (const int line : {before, after}) {
        if (line >= 0)
            emit dataChanged(index(line), index(line), {ItemsRole});
    }
    emit currentChanged();
}

int MapModel::itemCount() const {
    return int(board_.groups.size() + board_.loose.size());
}

QVariantMap MapModel::itemAt(int item) const {
    QVariantList cards;
    QString kind;
    if (item < board_.groups.size()) {
        kind = QStringLiteral("group");
        const QList<qsizetype> &members = board_.groups.at(item);
        for (qsizetype i = 0; i < members.size(); ++i) {
            const Mention &member = mentions_.at(members.at(i));
            cards.append(cardMap(member, i == 0, false, isCurrent(member)));
        }
    } else {
        kind = QStringLiteral("loose");
        const Mention &loose = mentions_.at(board_.loose.at(item - board_.groups.size()));
        cards.append(cardMap(loose, false, true, isCurrent(loose)));
    }
    return {{QStringLiteral("kind"), kind}, {QStringLiteral("cards"), cards}};
}

void MapModel::relayout(bool sameItems) {
    const int perRow = itemsPerRow();
    const int count = itemCount();
    const int lines = count == 0 ? 0 : (count + perRow - 1) / perRow;
    if (perRow != perRow_) {
        // Another width: every line holds other items.
        beginResetModel();
        perRow_ = perRow;
        lines_ = lines;
        endResetModel();
        emit currentChanged();
        return;
    }
    // The same width: lines come or go at the end and the others are redrawn in place, so the
    // board keeps its scroll position (relative times move on, items may shift along).
    if (lines < lines_) {
        beginRemoveRows({}, lines, lines_ - 1);
        lines_ = lines;
        endRemoveRows();
    } else if (lines > lines_) {
        beginInsertRows({}, lines_, lines - 1);
        lines_ = lines;
        endInsertRows();
    }
    if (lines_ > 0)
        emit dataChanged(index(0), index(lines_ - 1));
    if (!sameItems)
        emit currentChanged();
}

} // namespace tideloom::ui
