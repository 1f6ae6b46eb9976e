// Author names in lines of our own words, laid out as the views lay out text: the separator
// stays between the title (or the time) and the name whichever way the name is written.

#include "tests/ui/app/uifixture.h"
#include "ui/bridge/clock.h"
#include "ui/views/mapmodel.h"
#include "ui/views/triagemodel.h"

#include <QFont>
#include <QTextLayout>
#include <QTimeZone>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tideloom::ui;
using tideloom::test::makeMention;

namespace {

struct Placed {
    qreal separator = 0; // where the "·" is drawn
    qreal nameLeft = 0;  // the name's leftmost and rightmost cursor positions
    qreal nameRight = 0;
};

// Lays `line` out on one line with the direction detected from the text, as a Text item does,
// and finds where the separator and the name went.
Placed place(const QString &line, const QString &name) {
    QTextLayout layout(line, QFont());
    QTextOption option;
    option.setTextDirection(Qt::LayoutDirectionAuto);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    textLine.setLineWidth(10000);
    layout.endLayout();

    const qsizetype dot = line.indexOf(QChar(0x00b7));
    const qsizetype start = line.indexOf(name);
    EXPECT_GE(dot, 0);
    EXPECT_GE(start, 0);
    Placed placed;
    // The middle of the dot's own cell.
    placed.separator = (textLine.cursorToX(int(dot)) + textLine.cursorToX(int(dot + 1))) / 2;
    placed.nameLeft = 1e9;
    placed.nameRight = -1e9;
    for (qsizetype i = start; i <= start + name.size(); ++i) {
        const qreal x = textLine.cursorToX(int(i));
        placed.nameLeft = std::min(placed.nameLeft, x);
        placed.nameRight = std::max(placed.nameRight, x);
    }
    return placed;
}

const QStringList kAuthors = {
    QStringLiteral("Priya Raman"),
    QStringLiteral("محمد علي"),   // Arabic
    QStringLiteral("דנה לוי"),    // Hebrew
    QStringLiteral("نور Chen"),   // starts right-to-left, ends left-to-right
    QStringLiteral("Dana (דנה)"), // starts left-to-right, ends right-to-left
};

class BidiTest : public ::testing::Test {
  protected:
    void SetUp() override { setClock(&clock_); }
    void TearDown() override { setClock(nullptr); }

    FixedClock clock_{QDateTime(QDate(2024, 6, 1), QTime(10, 30), QTimeZone::utc()),
                      QTimeZone::utc()};
};

TEST_F(BidiTest, TheTriageBylineKeepsItsDotLeftOfTheName) {
    for (const QString &author : kAuthors) {
        Mention m = makeMention("slack-1", "2024-06-01T10:00:00.000Z");
        m.author = author;
        TriageModel model;
        model.setMentions({m});
        const QString byline = model.data(model.index(1), TriageModel::BylineRole).toString();
        EXPECT_FALSE(byline.isRightToLeft()) << author.toStdString();
        const Placed placed = place(byline, author);
        EXPECT_LT(placed.separator, placed.nameLeft) << author.toStdString();
    }
}

TEST_F(BidiTest, TheMapMetaLineKeepsItsDotBetweenTheNameAndTheTime) {
    for (const QString &author : kAuthors) {
        Mention m = makeMention("slack-1", "2024-06-01T10:00:00.000Z");
        m.author = author;
        MapModel model;
        model.setAvailableWidth(740);
        model.setMentions({m});
        const QString meta = model.data(model.index(0), MapModel::ItemsRole)
                                 .toList()[0]
                                 .toMap()["cards"]
                                 .toList()[0]
                                 .toMap()["metaLine"]
                                 .toString();
        const Placed placed = place(meta, author);
        EXPECT_GT(placed.separator, placed.nameRight) << author.toStdString();
        const Placed time = place(meta, QStringLiteral("30m ago"));
        EXPECT_LT(placed.separator, time.nameLeft) << author.toStdString();
    }
}

} // namespace
