/*
 * Exercises the keychain commands against a running Secret Service, mostly by dispatching them
 * through a Host and comparing the replies. Where a reply cannot prove the point, helpers go round
 * the commands: one counts the matching items over D-Bus, the other writes raw bytes through
 * QtKeychain. Entries outlive the test that wrote them, so isolation rests on the service name and
 * not on cleaning up. Later tests cover the order of overlapping commands, through the UI bridge
 * and through the dispatcher, and the last one checks the error wording without any store.
 */
#include "src/host/host.h"
#include "src/host/hostbridge.h"
#include "src/keychain/keychain.h"
#include "src/shell/dispatcher.h"
#include "tests/support/testsupport.h"
#include "ui/bridge/commandbridge.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <qt6keychain/keychain.h>

using tideloom::shell::Json;
using tideloom::shell::Reply;
using tideloom::test::call;

namespace {

using StringMap = QMap<QString, QString>;

class Keychain : public ::testing::Test {
  protected:
    tideloom::host::Host host{QString::fromLocal8Bit(qgetenv("TIDELOOM_TEST_SCRATCH")) +
                              QStringLiteral("/config")};

    // Each test works under its own service name: the keyring lives as long as the program.
    std::string service() const {
        // Gives, for example, "tideloom-test-PairsAreIndependent". It works only while a test is
        // running, since GoogleTest has no current test info outside one.
        return std::string("tideloom-test-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // An ok reply holds the secret as a JSON string, or null when the pair has no entry; null is
    // therefore not an error.
    Reply get(const std::string &service, const std::string &account) {
        return call(host.dispatcher(), "keychain_get",
                    {{"service", service}, {"account", account}});
    }
    Reply set(const std::string &service, const std::string &account, const std::string &secret) {
        return call(host.dispatcher(), "keychain_set",
                    {{"service", service}, {"account", account}, {"secret", secret}});
    }
    Reply remove(const std::string &service, const std::string &account) {
        return call(host.dispatcher(), "keychain_delete",
                    {{"service", service}, {"account", account}});
    }
};

// Asks the Secret Service itself how many items hold the pair, unlocked and locked together.
int storedItems(const std::string &service, const std::string &account) {
    // Qt D-Bus can marshal a QMap<QString, QString> inside a QVariant only once the type is
    // registered. Registering it again on later calls does no harm.
    qDBusRegisterMetaType<StringMap>();
    auto message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // The store knows the pair under the attribute names "server" and "user", not "service" and
    // "account". A search under other names would match nothing and make every zero count pass for
    // the wrong reason.
    StringMap attributes;
    attributes.insert(QStringLiteral("server"), QString::fromStdString(service));
    attributes.insert(QStringLiteral("user"), QString::fromStdString(account));
    message << QVariant::fromValue(attributes);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
    // A good reply has exactly two arguments, the unlocked paths and the locked ones. Anything
    // else is recorded as a failure, and the -1 also differs from every count the callers expect.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        ADD_FAILURE() << "SearchItems failed: " << reply.errorMessage().toStdString();
        return -1;
    }
    // Both lists are added up, so a duplicate is noticed even if one of the items is locked.
    int count = 0;
    for (const QVariant &paths : reply.arguments())
        count += qdbus_cast<QList<QDBusObjectPath>>(paths).size();
    return count;
}

// Puts raw bytes into the store for a pair, bypassing the commands (which only store text).
void storeRawBytes(const std::string &service, const std::string &account,
                   const QByteArray &bytes) {
    QKeychain::WritePasswordJob job(QString::fromStdString(service));
    // The job lives on the stack, whereas QtKeychain jobs delete themselves after finishing by
    // default. Left on, that would delete an object that was never allocated with new.
    job.setAutoDelete(false);
    job.setKey(QString::fromStdString(account));
    job.setBinaryData(bytes);
    // The job runs asynchronously, so a local loop holds this function, and with it the job, until
    // `finished` arrives. The connection is made before start() so that the signal cannot be
    // missed.
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    // ASSERT_EQ returns from this helper only, which is why it must be void. The calling test
    // carries on after a failure here.
    ASSERT_EQ(job.error(), QKeychain::NoError) << job.errorString().toStdString();
}

TEST_F(Keychain, AbsentPairReadsAsNullAndDeletingItSucceeds) {
    const Reply before = get(service(), "oauth-token");
    ASSERT_TRUE(before.ok) << before.error;
    EXPECT_TRUE(before.value.is_null());

    // Deleting what is not there is a success with a null value, so a caller need not look first.
    // The read afterwards checks that the delete did not create an entry.
    const Reply removed = remove(service(), "oauth-token");
    ASSERT_TRUE(removed.ok) << removed.error;
    EXPECT_TRUE(removed.value.is_null());

    const Reply after = get(service(), "oauth-token");
    ASSERT_TRUE(after.ok) << after.error;
    EXPECT_TRUE(after.value.is_null());
}

TEST_F(Keychain, SecretsComeBackUnchanged) {
    struct Case {
        const char *name;
        std::string secret;
    };
    const std::vector<Case> cases = {
        {"empty text is an entry, not an absence", ""},
        {"plain", "xoxp-1234-5678"},
        {"accents and CJK", "h\xc3\xa9llo \xe6\x97\xa5\xe6\x9c\xac"},
        {"astral plane", "\xf0\x9f\x94\x91 key"},
        {"embedded NUL", std::string("before\0after", 12)},
        {"token record",
         R"({"accessToken":"at-\u00e9","refreshToken":"rt","expiresAt":"2030-01-01T00:00:00.000Z"})"},
        {"whitespace only", " \n\t "},
        {"long", std::string(20000, 'x')},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each secret gets its own account, "account-0", "account-1" and so on, so a failed write
        // cannot be hidden by the secret of an earlier case.
        const std::string account = "account-" + std::to_string(n++);
        const Reply stored = set(service(), account, c.secret);
        ASSERT_TRUE(stored.ok) << stored.error;
        EXPECT_TRUE(stored.value.is_null());

        const Reply read = get(service(), account);
        ASSERT_TRUE(read.ok) << read.error;
        // Checked before get<std::string>(), which throws on any other type. For the empty secret
        // this is the real test: the answer must be "" and not null.
        ASSERT_TRUE(read.value.is_string()) << read.value.dump();
        EXPECT_EQ(read.value.get<std::string>(), c.secret);
    }
}

TEST_F(Keychain, SettingTwiceKeepsOneEntryWithTheSecondSecret) {
    ASSERT_TRUE(set(service(), "oauth-token", "first").ok);
    ASSERT_TRUE(set(service(), "oauth-token", "second").ok);

    const Reply read = get(service(), "oauth-token");
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.value, Json("second"));
    // Reading returns a single secret and would look right even if the second write had added
    // another item, so the store itself is asked for the count.
    EXPECT_EQ(storedItems(service(), "oauth-token"), 1);

    ASSERT_TRUE(remove(service(), "oauth-token").ok);
    EXPECT_EQ(storedItems(service(), "oauth-token"), 0);
    const Reply gone = get(service(), "oauth-token");
    ASSERT_TRUE(gone.ok) << gone.error;
    EXPECT_TRUE(gone.value.is_null());
}

TEST_F(Keychain, PairsAreIndependent) {
    // Two services and two accounts make four possible pairs, of which three are written. Each
    // entry shares its service or its account with another, so a lookup or removal that matched on
    // one name alone would hit the wrong one.
    const std::string other = service() + "-other";
    ASSERT_TRUE(set(service(), "a", "service/a").ok);
    ASSERT_TRUE(set(service(), "b", "service/b").ok);
    ASSERT_TRUE(set(other, "a", "other/a").ok);

    EXPECT_EQ(get(service(), "a").value, Json("service/a"));
    EXPECT_EQ(get(service(), "b").value, Json("service/b"));
    EXPECT_EQ(get(other, "a").value, Json("other/a"));
    EXPECT_TRUE(get(other, "b").value.is_null());

    ASSERT_TRUE(remove(service(), "a").ok);
    EXPECT_TRUE(get(service(), "a").value.is_null());
    EXPECT_EQ(get(service(), "b").value, Json("service/b"));
    EXPECT_EQ(get(other, "a").value, Json("other/a"));
}

// The service is checked before the account, so when both are empty the service's text is
// expected. The texts speak of "user" where the command's argument is called "account".
TEST_F(Keychain, EmptyNamesFailEveryCommandBeforeTheStoreIsTouched) {
    const std::string serviceText = "Attribute service is invalid: cannot be empty";
    const std::string accountText = "Attribute user is invalid: cannot be empty";
    struct Case {
        const char *command;
        std::string service;
        std::string account;
        std::string error;
    };
    const std::string s = service();
    const std::vector<Case> cases = {
        {"keychain_get", "", "acct", serviceText},    {"keychain_get", s, "", accountText},
        {"keychain_get", "", "", serviceText},        {"keychain_set", "", "acct", serviceText},
        {"keychain_set", s, "", accountText},         {"keychain_set", "", "", serviceText},
        {"keychain_delete", "", "acct", serviceText}, {"keychain_delete", s, "", accountText},
        {"keychain_delete", "", "", serviceText},
    };
    // An entry under the real name proves a failed delete leaves it alone.
    ASSERT_TRUE(set(s, "acct", "kept").ok);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " service=\"" + c.service + "\" account=\"" +
                     c.account + "\"");
        Json args = {{"service", c.service}, {"account", c.account}};
        // Only the write takes a secret. It is present so that the empty name is the one thing
        // wrong with the call.
        if (std::string(c.command) == "keychain_set")
            args["secret"] = "must not be stored";
        const Reply reply = call(host.dispatcher(), c.command, args);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, c.error);
    }
    // The commands refuse empty names even for reading, so only a direct search can show that
    // nothing was written under them.
    EXPECT_EQ(storedItems("", "acct"), 0);
    EXPECT_EQ(storedItems(s, ""), 0);
    EXPECT_EQ(storedItems("", ""), 0);
    EXPECT_EQ(get(s, "acct").value, Json("kept"));
}

TEST_F(Keychain, StoredBytesThatAreNotUtf8FailToRead) {
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // Each value breaks a different UTF-8 rule. C0 AF spells "/" (U+002F) in two bytes where one
    // is enough, ED A0 80 works out to the surrogate U+D800, and F4 90 80 80 to U+110000, one past
    // the last code point. Explicit lengths keep the literal's closing NUL out.
    const std::vector<Case> cases = {
        {"lone continuation byte", QByteArray("\x80", 1)},
        {"invalid lead byte", QByteArray("ok\xff", 3)},
        {"truncated sequence", QByteArray("\xe6\x97", 2)},
        {"overlong slash", QByteArray("\xc0\xaf", 2)},
        {"UTF-16 surrogate", QByteArray("\xed\xa0\x80", 3)},
        {"beyond U+10FFFF", QByteArray("\xf4\x90\x80\x80", 4)},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string account = "raw-" + std::to_string(n++);
        storeRawBytes(service(), account, c.bytes);
        const Reply read = get(service(), account);
        // Unreadable bytes must give an error, not null, which would pass for a missing entry, nor
        // a string with replacement characters.
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.error, "Data is not UTF-8 encoded");

        // The entry can still be replaced and removed through the commands.
        ASSERT_TRUE(set(service(), account, "valid again").ok);
        EXPECT_EQ(get(service(), account).value, Json("valid again"));
        ASSERT_TRUE(remove(service(), account).ok);
        EXPECT_TRUE(get(service(), account).value.is_null());
    }
}

TEST_F(Keychain, BackToBackSetsThroughTheBridgeApplyInOrder) {
    // The transport is set for the whole program while the bridge belongs to this test's host. It
    // is cleared at the end so that no later command goes to a destroyed bridge.
    tideloom::ui::setCommandTransport(&host.bridge());
    auto first = tideloom::ui::invokeCommand(
        "keychain_set", {{"service", service()}, {"account", "acct"}, {"secret", "one"}});
    // Asked for before the first write is awaited, so both are under way together. Were they
    // applied the other way round, the read would give "one".
    auto second = tideloom::ui::invokeCommand(
        "keychain_set", {{"service", service()}, {"account", "acct"}, {"secret", "two"}});
    EXPECT_TRUE(tideloom::test::await(std::move(first)).is_null());
    EXPECT_TRUE(tideloom::test::await(std::move(second)).is_null());
    const Json read = tideloom::test::await(
        tideloom::ui::invokeCommand("keychain_get", {{"service", service()}, {"account", "acct"}}));
    EXPECT_EQ(read, Json("two"));
    tideloom::ui::setCommandTransport(nullptr);
}

// Commands dispatched without waiting, and one asked for from the event loop while a write
// waits on the store: each runs only after the one before it has finished, so every read sees
// the writes asked for before it and the answers come in the order of the requests (a refused
// name included, though it never reaches the store).
TEST_F(Keychain, CommandsRunOneAtATimeInTheOrderTheyWereAskedFor) {
    const std::string s = service();
    struct Answer {
        std::string what;
        Reply reply;
    };
    // Every callback holds a share of the list, so an answer that arrives after a failed assertion
    // has ended the test body still has somewhere to go.
    auto answers = std::make_shared<std::vector<Answer>>();
    auto ask = [&](std::string what, const std::string &name, Json args) {
        host.dispatcher().dispatch(name, args, [answers, what](Reply reply) {
            answers->push_back({what, std::move(reply)});
        });
    };
    const Json pair = {{"service", s}, {"account", "acct"}};
    auto with = [&](const char *secret) {
        Json args = pair;
        args["secret"] = secret;
        return args;
    };

    QObject scope; // ends the timer with the test
    // A zero timer fires only once the event loop runs, which is inside waitUntil below. This read
    // is therefore asked for last, although it is written first. The lambda refers to locals
    // declared before `scope`, which is destroyed ahead of them and takes a pending timer with it.
    QTimer::singleShot(0, &scope, [&] { ask("read from the event loop", "keychain_get", pair); });
    ask("first write", "keychain_set", with("one"));
    ask("read after it", "keychain_get", pair);
    ask("nameless write", "keychain_set", {{"service", ""}, {"account", "acct"}, {"secret", "x"}});
    ask("second write", "keychain_set", with("two"));
    ask("removal", "keychain_delete", pair);
    ask("read after the removal", "keychain_get", pair);
    // Nothing has run inside the dispatches: the store answers later.
    EXPECT_TRUE(answers->empty());

    // Six direct dispatches and the one from the timer make seven. This has to be an ASSERT,
    // because the loop below indexes the answers up to 6.
    ASSERT_TRUE(tideloom::test::waitUntil([&] { return answers->size() == 7; }));
    // The order is that of asking, with the timer's read at the end. Both late reads are null
    // because the removal came before them; the null for the nameless write is never compared, as
    // its error is checked instead.
    const std::vector<std::pair<std::string, Json>> expected = {
        {"first write", nullptr},
        {"read after it", "one"},
        {"nameless write", nullptr},
        {"second write", nullptr},
        {"removal", nullptr},
        {"read after the removal", nullptr},
        {"read from the event loop", nullptr},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*answers)[i].what, expected[i].first);
        if ((*answers)[i].what == "nameless write") {
            EXPECT_FALSE((*answers)[i].reply.ok);
            EXPECT_EQ((*answers)[i].reply.error, "Attribute service is invalid: cannot be empty");
        } else {
            EXPECT_TRUE((*answers)[i].reply.ok) << (*answers)[i].reply.error;
            EXPECT_EQ((*answers)[i].reply.value, expected[i].second);
        }
    }
}

TEST(KeychainErrorText, UnreachableOrLockedStoresAreAccessFailures) {
    struct Case {
        QKeychain::Error code;
        QString message;
        std::string text;
    };
    const QString noService =
        QStringLiteral("The name org.freedesktop.secrets was not provided by any .service files");
    // The code alone does not decide the wording: OtherError counts as an access failure when the
    // message tells of an unreachable bus or service, but "I/O error" under the same code is a
    // storage failure. With an empty message the numeric code stands in, as in "error code 6" for
    // NotImplemented.
    const std::vector<Case> cases = {
        {QKeychain::OtherError, noService,
         "Couldn't access platform secure storage: " + noService.toStdString()},
        {QKeychain::OtherError, QStringLiteral("Cannot autolaunch D-Bus without X11 $DISPLAY"),
         "Couldn't access platform secure storage: Cannot autolaunch D-Bus without X11 $DISPLAY"},
        {QKeychain::AccessDenied, QStringLiteral("Cannot create an item in a locked collection"),
         "Couldn't access platform secure storage: Cannot create an item in a locked collection"},
        {QKeychain::AccessDeniedByUser, QStringLiteral("User canceled the operation"),
         "Couldn't access platform secure storage: User canceled the operation"},
        {QKeychain::NoBackendAvailable, QStringLiteral("No keychain service available"),
         "Couldn't access platform secure storage: No keychain service available"},
        {QKeychain::OtherError, QStringLiteral("I/O error"),
         "Platform secure storage failure: I/O error"},
        {QKeychain::CouldNotDeleteEntry, QStringLiteral("Could not delete"),
         "Platform secure storage failure: Could not delete"},
        {QKeychain::NotImplemented, QString(), "Platform secure storage failure: error code 6"},
        {QKeychain::AccessDenied, QString(),
         "Couldn't access platform secure storage: error code 4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tideloom::host::keychainErrorText(c.code, c.message), c.text);
    }
}

} // namespace
