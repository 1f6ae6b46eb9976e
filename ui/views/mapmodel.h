#pragma once

#include "ui/store/records.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantList>

namespace tideloom::ui {

// The waiting mentions arranged for the Map: thread groups (two or more waiting members of one
// thread, oldest first, the first being the hub) in the order their threads were first met,
// and loose mentions (no thread, then the lone members of threads).
struct MapBoard {
    QList<QList<Mention>> groups;
    QList<Mention> loose;

    bool empty() const { return groups.isEmpty() && loose.isEmpty(); }
};
MapBoard mapBoard(const QList<Mention> &mentions);
// The same board holding positions in `mentions` instead of copies.
struct MapBoardIndices {
    QList<QList<qsizetype>> groups;
    QList<qsizetype> loose;

    bool empty() const { return groups.isEmpty() && loose.isEmpty(); }
};
MapBoardIndices mapBoardIndices(const QList<Mention> &mentions);

// How many 220-wide board items fit side by side, 40 apart, in `availableWidth`; at least one.
int mapItemsPerRow(qreal availableWidth);

// The Map board as lines of items, so the view can virtualise it like a list. Items wrap the
// way a row of fixed-width boxes wraps: `itemsPerRow` to a line, groups first, then the loose
// cards. Each item is a map with `kind` ("group" or "loose") and `cards`, a list of card maps
// (mentionId, source, contextTitle, metaLine, hub, dashed, current, accessibleName), the hub
// first.
class MapModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY
                   availableWidthChanged)
    Q_PROPERTY(int itemsPerRow READ itemsPerRow NOTIFY availableWidthChanged)
    Q_PROPERTY(int currentLine READ currentLine NOTIFY currentChanged)

  public:
    enum Roles {
        ItemsRole = Qt::UserRole + 1,
        FirstItemIndexRole,
    };
    Q_ENUM(Roles)

    explicit MapModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setMentions(const QList<Mention> &mentions);

    bool empty() const { return board_.empty(); }
    qreal availableWidth() const { return availableWidth_; }
    void setAvailableWidth(qreal width);
    int itemsPerRow() const { return mapItemsPerRow(availableWidth_); }
    // The cards in reading order: line by line, each group hub first, then its members.
    QStringList cardIds() const;
    // The card the keyboard acts on (none: the empty text), and the line that holds it.
    void setCurrentMentionId(const QString &id);
    int currentLine() const;

  signals:
    void emptyChanged();
    void availableWidthChanged();
    void currentChanged();

  private:
    int itemCount() const;
    QVariantMap itemAt(int item) const;
    bool isCurrent(const Mention &mention) const {
        return !currentId_.isEmpty() && mention.id == currentId_;
    }
    void relayout(bool sameItems);
    int lineOf(const QString &mentionId) const;

    QList<Mention> mentions_;
    MapBoardIndices board_;
    qreal availableWidth_ = 0;
    int lines_ = 0;
    int perRow_ = 1;
    QString currentId_;
};

} // namespace tideloom::ui
