// The application killed outright (SIGKILL, as a power cut or the out-of-memory killer ends
// it) while a large sync writes, again and again: each time the database file must be sound,
// every stored mention whole, and the next start must sync as usual.

#include "tests/e2e/faults/faultfixture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>

using namespace tideloom;
using test::queryFile;
using test::Row;

namespace {

// More than one sync takes: Slack answers its search 100 a page, Graph 20 a page, and the app
// reads a bounded number of pages of each.
constexpr int kSlackMatches = 3000;
constexpr int kMails = 2000;
constexpr int kKills = 20;
// Every page one sync asks for (the app's own page limits).
constexpr std::size_t kSlackPagesPerSync = 5;
constexpr std::size_t kGraphPagesPerSync = 10;

std::string number(int value, int width) {
    std::string text = std::to_string(value);
    return std::string(std::size_t(std::max(0, width - int(text.size()))), '0') + text;
}

// "item 0042 of sync 07": the marks every text of one item carries, so that a row whose
// columns came from two different writes shows.
std::string mark(int item, int sync) {
    return "item " + number(item, 4) + " of sync " + number(sync, 2);
}

std::string slackTs(int item) {
    return std::to_string(1717000000 - item) + ".000100";
}

class CrashDuringSync : public ::testing::Test {
  protected:
    void SetUp() override {
        dataDir_ = test::freshDataDir();
        ASSERT_NO_FATAL_FAILURE(test::seedSignedIn(&slack_, &microsoft_));
    }

    void TearDown() override {
        if (app_.state() != QProcess::NotRunning) {
            app_.kill();
            app_.waitForFinished(10000);
        }
    }

    // What the services hold for sync number `sync`: every text changed, so that the sync
    // rewrites every row it reads.
    void serveSync(int sync) {
        test::Json matches = test::Json::array();
        for (int i = 0; i < kSlackMatches; ++i)
            matches.push_back(slack_.match(slackTs(i), "<@U0SELF> " + mark(i, sync), "C0BULK",
                                           "bulk", "U0SELF", std::string("ada")));
        slack_.setMatches(std::move(matches));
        test::Json mails = test::Json::array();
        for (int i = 0; i < kMails; ++i)
            mails.push_back(fakes::FakeMicrosoft::message(
                "AAMk-" + number(i, 4), "Subject " + mark(i, sync), "Lee Ortiz",
                "lee@example.test", "Preview " + mark(i, sync),
                "2024-06-01T07:" + number((kMails - i) / 60 % 60, 2) + ":" +
                    number((kMails - i) % 60, 2) + "Z",
                "conv-" + number(i, 4)));
        microsoft_.setMessages(std::move(mails));
    }

    void startApp() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TIDELOOM_FAKE_SLACK", QString::fromStdString(slack_.base()));
        environment.insert("TIDELOOM_FAKE_MICROSOFT", QString::fromStdString(microsoft_.base()));
        app_.setProcessEnvironment(environment);
        app_.setProcessChannelMode(QProcess::ForwardedChannels);
        app_.start(QStringLiteral(TIDELOOM_FAKES_APP), {});
        ASSERT_TRUE(app_.waitForStarted(10000));
    }

    // Waits until the running app has asked for every page of one sync.
    bool waitForLastPages(std::size_t slackBefore, std::size_t graphBefore) {
        return test::waitUntil(
            [&] {
                return slack_.requests(fakes::FakeSlack::kSearch).size() >=
                           slackBefore + kSlackPagesPerSync &&
                       microsoft_.requests(fakes::FakeMicrosoft::kInbox).size() >=
                           graphBefore + kGraphPagesPerSync;
            },
            std::chrono::seconds(60));
    }

    QString dbPath() const { return QDir(dataDir_).filePath(QStringLiteral("tideloom.db")); }
    std::vector<Row> query(const std::string &sql) const { return queryFile(dbPath(), sql); }

    // The file is sound and every stored mention came whole from one write: all its texts
    // carry the same item and sync marks, and the item is the one its id names. Answers the
    // stored rows by sync number.
    std::map<int, int> expectSoundDatabase(const std::string &when) {
        SCOPED_TRACE(when);
        const auto check = query("PRAGMA integrity_check");
        EXPECT_EQ(check.size(), 1u);
        if (!check.empty())
            EXPECT_EQ(check.front().begin()->second, "ok");
        const QRegularExpression marks(QStringLiteral(R"(item (\d{4}) of sync (\d{2}))"));
        std::map<int, int> bySync;
        for (const Row &row : query("SELECT * FROM mentions")) {
            const std::string id = row.at("id").value_or("");
            std::set<std::string> found;
            for (const char *column : {"context_title", "snippet", "full_context"}) {
                auto it = marks.globalMatch(QString::fromStdString(row.at(column).value_or("")));
                while (it.hasNext())
                    found.insert(it.next().captured(0).toStdString());
            }
            for (const char *column : {"id", "connector_id", "source", "author", "url",
                                       "urgency_bucket", "status", "created_at", "updated_at"})
                EXPECT_FALSE(row.at(column).value_or("").empty()) << id << " has no " << column;
            EXPECT_EQ(found.size(), 1u) << id << " mixes or lacks marks";
            if (found.size() != 1u)
                continue;
            const auto match = marks.match(QString::fromStdString(*found.begin()));
            const int item = match.captured(1).toInt();
            const std::string expectedId = row.at("connector_id") == "slack"
                                               ? "slack-C0BULK-" + slackTs(item)
                                               : "outlook-AAMk-" + number(item, 4);
            EXPECT_EQ(id, expectedId);
            ++bySync[match.captured(2).toInt()];
        }
        return bySync;
    }

    fakes::FakeSlack slack_;
    fakes::FakeMicrosoft microsoft_;
    QString dataDir_;
    QProcess app_;
};

TEST_F(CrashDuringSync, KilledTwentyTimesTheFileStaysSoundAndTheNextStartSyncs) {
    int killedMidWrite = 0;
    for (int sync = 1; sync <= kKills; ++sync) {
        SCOPED_TRACE("kill " + std::to_string(sync));
        serveSync(sync);
        const std::size_t slackBefore = slack_.requests(fakes::FakeSlack::kSearch).size();
        const std::size_t graphBefore = microsoft_.requests(fakes::FakeMicrosoft::kInbox).size();
        ASSERT_NO_FATAL_FAILURE(startApp());
        ASSERT_TRUE(waitForLastPages(slackBefore, graphBefore)) << "the sync never came";
        // Into the writes at a different moment each time: from the last answer on, 0 to
        // 380 ms later.
        QThread::msleep(static_cast<unsigned long>((sync - 1) * 20));
        ::kill(static_cast<pid_t>(app_.processId()), SIGKILL);
        ASSERT_TRUE(app_.waitForFinished(10000));
        EXPECT_EQ(app_.exitStatus(), QProcess::CrashExit);

        const std::map<int, int> bySync = expectSoundDatabase("after kill " + std::to_string(sync));
        if (HasFatalFailure())
            return;
        const int written = bySync.count(sync) ? bySync.at(sync) : 0;
        if (written > 0 && written < int(kSlackPagesPerSync * 100 + kGraphPagesPerSync * 20))
            ++killedMidWrite;
        std::printf("[ kill %2d ] rows of this sync: %d\n", sync, written);
    }
    std::printf("[ kills ] %d of %d landed while the sync's rows were partly written\n",
                killedMidWrite, kKills);

    // Started once more and left alone, the app syncs as usual: every row the services answer
    // is written again, and the sync is recorded as a success for both sources.
    const int last = kKills + 1;
    serveSync(last);
    const std::string startedAt =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    ASSERT_NO_FATAL_FAILURE(startApp());
    const int expectedRows = int(kSlackPagesPerSync * 100 + kGraphPagesPerSync * 20);
    const bool synced = test::waitUntil(
        [&] {
            return query("SELECT connector_id FROM sync_states WHERE connector_id IN ('slack', "
                         "'outlook') AND last_success_at > '" +
                         startedAt + "'")
                       .size() == 2u;
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(synced) << "no successful sync was recorded for both sources";
    std::map<int, int> bySync = expectSoundDatabase("after the last start");
    EXPECT_EQ(bySync[last], expectedRows);
    EXPECT_EQ(app_.state(), QProcess::Running);
    app_.terminate();
    EXPECT_TRUE(app_.waitForFinished(10000));
    expectSoundDatabase("after the last start ended");
}

} // namespace
