// What the window says for each way the stored data can be unusable at start-up, from the
// host's failure texts and its look at the folder.

#include "ui/app/dataproblem.h"

#include <gtest/gtest.h>

using namespace tideloom::ui;

namespace {

const QString kPath = QStringLiteral("/home/ada/.local/share/app.tideloom.desktop/tideloom.db");

struct Case {
    const char *what;
    std::optional<QString> loadFailure;
    bool writable;
    bool full;
    QString title; // empty: no problem
};

TEST(DataProblem, EachFailureIsNamedWithTheFileAndItsText) {
    const std::vector<Case> cases = {
        {"loaded, folder fine", std::nullopt, true, false, {}},
        {"not a database",
         QStringLiteral("error returned from database: (code: 26) file is not a database"), true,
         false, QStringLiteral("Tideloom's data file is damaged")},
        {"malformed", QStringLiteral("error returned from database: (code: 11) database disk image is malformed"),
         true, false, QStringLiteral("Tideloom's data file is damaged")},
        {"a migration half applied",
         QStringLiteral("migration 3 is partially applied; fix and remove row from "
                        "`_tideloom_migrations` table"),
         true, false, QStringLiteral("Tideloom's data file is damaged")},
        {"a newer version",
         QStringLiteral("migration 5 was previously applied but is missing in the resolved "
                        "migrations"),
         true, false, QStringLiteral("Your data was saved by a newer version of Tideloom")},
        {"read-only, as the folder check found",
         QStringLiteral("error returned from database: (code: 14) unable to open database file"),
         false, false, QStringLiteral("Tideloom cannot write to its data folder")},
        {"read-only, as SQLite found (extended code)",
         QStringLiteral("error returned from database: (code: 1032) attempt to write a readonly "
                        "database"),
         true, false, QStringLiteral("Tideloom cannot write to its data folder")},
        {"full, as the folder check found", std::nullopt, true, true,
         QStringLiteral("The disk that holds your data is full")},
        {"full, as SQLite found",
         QStringLiteral("error returned from database: (code: 13) database or disk is full"), true,
         false, QStringLiteral("The disk that holds your data is full")},
        {"cannot open", QStringLiteral("error returned from database: (code: 14) unable to open database file"),
         true, false, QStringLiteral("Tideloom cannot open its data file")},
        {"anything else", QStringLiteral("unable to create the application configuration directory"),
         true, false, QStringLiteral("Tideloom cannot open its data file")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto problem = describeDataProblem(c.loadFailure, {kPath, c.writable, c.full});
        if (c.title.isEmpty()) {
            EXPECT_FALSE(problem.has_value());
            continue;
        }
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->title.toStdString(), c.title.toStdString());
        EXPECT_TRUE(problem->detail.startsWith(QStringLiteral("The file is at ") + kPath +
                                               QStringLiteral(". Tideloom has left it exactly as "
                                                              "it is.")))
            << problem->detail.toStdString();
        // The host's own words come last, for whoever helps the user.
        if (c.loadFailure)
            EXPECT_TRUE(problem->detail.endsWith(QStringLiteral("The database said: ") +
                                                 *c.loadFailure))
                << problem->detail.toStdString();
    }
}

} // namespace
