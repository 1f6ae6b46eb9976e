#pragma once

// What the whole-application test uses to act like a person and to look behind the screen: a
// driver that finds the window's items by objectName and clicks and types on them with real
// mouse and key events, a read-only look into the database file, and the keychain through the
// host's own commands.

#include "src/host/host.h"
#include "src/shell/dispatcher.h"
#include "tests/support/testsupport.h"

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

// Failure messages show texts as text.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tideloom::test {

using Json = nlohmann::json;

// Acts on one window the way a user does: everything goes through mouse and key events at the
// place where an item is drawn.
class WindowDriver {
  public:
    explicit WindowDriver(QQuickWindow &window) : window_(window) {}

    // The first item drawn (visible, with its ancestors) whose objectName is `name`, looked for
    // depth-first in the visual tree under `under` (the whole window when null).
    QQuickItem *find(const QString &name, QQuickItem *under = nullptr) const {
        return findIn(under ? under : window_.contentItem(), name);
    }

    // Waits until such an item is drawn; null (and a test failure) when it never is.
    QQuickItem *waitFor(const QString &name, QQuickItem *under = nullptr) const {
        QQuickItem *found = nullptr;
        const bool seen = waitUntil([&] { return (found = find(name, under)) != nullptr; });
        EXPECT_TRUE(seen) << "no drawn item named " << name.toStdString();
        return seen ? found : nullptr;
    }

    // Waits until no item of that name is drawn any more.
    bool waitGone(const QString &name) const {
        const bool gone = waitUntil([&] { return find(name) == nullptr; });
        EXPECT_TRUE(gone) << "the item " << name.toStdString() << " is still drawn";
        return gone;
    }

    // Waits until the item's `text` reads `expected`.
    bool waitText(const QString &name, const QString &expected, QQuickItem *under = nullptr) const {
        const bool shown = waitUntil([&] {
            QQuickItem *item = find(name, under);
            return item && item->property("text").toString() == expected;
        });
        EXPECT_TRUE(shown) << name.toStdString() << " reads \"" << text(name, under).toStdString()
                           << "\", not \"" << expected.toStdString() << "\"";
        return shown;
    }

    QString text(const QString &name, QQuickItem *under = nullptr) const {
        QQuickItem *item = find(name, under);
        return item ? item->property("text").toString() : QStringLiteral("<not drawn>");
    }

    // A left click in the middle of the item, where the user would click; false when the item
    // is not drawn inside the window.
    bool click(QQuickItem *item) {
        if (!item)
            return false;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        const QPoint at = centre.toPoint();
        if (!QRect(QPoint(0, 0), window_.size()).contains(at)) {
            ADD_FAILURE() << item->objectName().toStdString() << " lies outside the window at "
                          << at.x() << "," << at.y();
            return false;
        }
        QTest::mouseMove(&window_, at);
        QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, at);
        return true;
    }
    bool click(const QString &name, QQuickItem *under = nullptr) {
        return click(waitFor(name, under));
    }

    // Types the text into whatever has the keyboard focus, one key at a time.
    void type(const QString &text) {
        for (const QChar c : text) {
            const Qt::Key key =
                c.unicode() < 0x80 ? QTest::asciiToKey(char(c.unicode())) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, &window_, key, QString(c), Qt::NoModifier);
        }
    }
    void press(Qt::Key key) { QTest::keyClick(&window_, key); }

    QQuickWindow &window() { return window_; }

  private:
    static QQuickItem *findIn(QQuickItem *item, const QString &name) {
        if (!item || !item->isVisible())
            return nullptr;
        if (item->objectName() == name)
            return item;
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = findIn(child, name))
                return found;
        }
        return nullptr;
    }

    QQuickWindow &window_;
};

// True when `item` lies inside an item named `name`.
inline QQuickItem *ancestorNamed(QQuickItem *item, const QString &name) {
    for (QQuickItem *up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (up->objectName() == name)
            return up;
    }
    return nullptr;
}

// One row of a query, column name → text (none for NULL).
using Row = std::map<std::string, std::optional<std::string>>;

// Reads the database file the way another program would: its own read-only connection, opened
// for each query and closed again.
inline std::vector<Row> queryFile(const QString &path, const std::string &sql) {
    std::vector<Row> rows;
    sqlite3 *db = nullptr;
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file.constData() << ": "
                      << (db ? sqlite3_errmsg(db) : "no memory");
        sqlite3_close(db);
        return rows;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot run \"" << sql << "\": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        Row row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const char *value = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
            row[sqlite3_column_name(statement, i)] =
                value ? std::optional<std::string>(value) : std::nullopt;
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// The token record stored for a connector, read through the host's keychain command; null when
// none is stored.
inline Json tokenRecord(host::Host &host, const std::string &connectorId) {
    const shell::Reply reply =
        call(host.dispatcher(), "keychain_get",
             {{"service", "tideloom-" + connectorId}, {"account", "oauth-token"}});
    EXPECT_TRUE(reply.ok) << reply.error;
    if (!reply.ok || reply.value.is_null())
        return nullptr;
    return Json::parse(reply.value.get<std::string>(), nullptr, false);
}

} // namespace tideloom::test
