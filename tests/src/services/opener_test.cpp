#include "src/host/host.h"
#include "src/services/opener.h"
#include "src/shell/dispatcher.h"
#include "tests/support/testsupport.h"
#include "tideloom_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/types.h>

using tideloom::services::Opener;
using tideloom::shell::Json;
using tideloom::shell::Reply;
using tideloom::test::call;

namespace {

// A launcher that records the URLs it was asked to open (called on worker threads).
struct RecordingLauncher {
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::string>> urls = std::make_shared<std::vector<std::string>>();

    Opener::Launcher launcher() const {
        return [mutex = mutex, urls = urls](const std::string &url) {
            std::lock_guard lock(*mutex);
            urls->push_back(url);
        };
    }
    std::vector<std::string> opened() const {
        std::lock_guard lock(*mutex);
        return *urls;
    }
};

QString scratch() {
    return QString::fromLocal8Bit(qgetenv("TIDELOOM_TEST_SCRATCH"));
}

// An opener with the public sign-in hosts, behind a dispatcher of its own.
class OpenerCommand : public ::testing::Test {
  protected:
    OpenerCommand()
        : opener({"https://slack.com", "https://login.microsoftonline.com",
                  "https://auth.atlassian.com"},
                 recorder.launcher()) {
        dispatcher.addCommands(opener.commands());
    }

    Reply open(const Json &args) { return call(dispatcher, "plugin:opener|open_url", args); }

    RecordingLauncher recorder;
    Opener opener;
    tideloom::shell::Dispatcher dispatcher;
};

TEST_F(OpenerCommand, OnlySignInPagesOfTheConfiguredHostsOpen) {
    struct Case {
        std::string url;
        bool allowed;
        std::string shown = {}; // in the refusal; empty: the url as it stands
    };
    const std::vector<Case> cases = {
        {"https://slack.com/oauth/v2/authorize?client_id=1.2&scope=&user_scope=search%3Aread"
         "&redirect_uri=http%3A%2F%2F127.0.0.1%3A17652%2Fcallback&state=abc",
         true},
        {"https://login.microsoftonline.com/common/oauth2/v2.0/"
         "authorize?client_id=x&response_type=code&code_challenge=y&code_challenge_method=S256",
         true},
        {"https://auth.atlassian.com/authorize?audience=api.atlassian.com&prompt=consent", true},
        {"https://slack.com/", true},
        {"https://slack.com/a/b/../c#fragment", true},
        {"https://slack.com", false},
        {"http://slack.com/oauth/v2/authorize", false},
        {"https://evil.example/oauth/v2/authorize", false},
        {"https://slack.com.evil.example/oauth", false},
        // The part before "@" is a user name, kept out of the refusal like a password.
        {"https://slack.com@evil.example/", false, "https://evil.example/"},
        {"https://ada:s3cr3t@slack.com/oauth/v2/authorize", false,
         "https://slack.com/oauth/v2/authorize"},
        {"https://slack.com:8443/oauth", false},
        {"https://api.slack.com/oauth", false},
        {"HTTPS://slack.com/oauth", false},
        {"https://Slack.com/oauth", false},
        {" https://slack.com/oauth", false},
        {"mailto:someone@slack.com", false},
        {"tideloom://callback", false},
        {"file:///etc/passwd", false},
        {"--help", false},
        {"", false},
    };
    std::vector<std::string> expectedOpened;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const Reply reply = open({{"url", c.url}});
        if (c.allowed) {
            ASSERT_TRUE(reply.ok) << reply.error;
            EXPECT_TRUE(reply.value.is_null());
            expectedOpened.push_back(c.url);
        } else {
            EXPECT_FALSE(reply.ok);
            EXPECT_EQ(reply.error,
                      "Not allowed to open url " + (c.shown.empty() ? c.url : c.shown));
        }
    }
    EXPECT_EQ(recorder.opened(), expectedOpened);
}

TEST_F(OpenerCommand, NamingAnApplicationIsAlwaysRefused) {
    struct Case {
        Json args;
        std::string error;
    };
    const std::string allowed = "https://slack.com/oauth/v2/authorize?state=s";
    const std::vector<Case> cases = {
        {{{"url", allowed}, {"with", "firefox"}},
         "Not allowed to open url " + allowed + " with firefox"},
        {{{"url", allowed}, {"with", ""}}, "Not allowed to open url " + allowed + " with "},
        {{{"url", "mailto:a@b.example"}, {"with", "mail"}},
         "Not allowed to open url mailto:a@b.example with mail"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.dump());
        const Reply reply = open(c.args);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, c.error);
    }
    EXPECT_TRUE(recorder.opened().empty());

    // A null `with` is no application at all.
    const Reply plain = open({{"url", allowed}, {"with", nullptr}});
    ASSERT_TRUE(plain.ok) << plain.error;
    EXPECT_EQ(recorder.opened(), std::vector<std::string>{allowed});
}

TEST_F(OpenerCommand, ALauncherThatCannotStartGivesTheSystemText) {
    opener.setLauncher(
        tideloom::services::detachedLauncher(scratch().toStdString() + "/no-such-dir/browser", {}));
    const Reply reply = open({{"url", "https://slack.com/oauth/v2/authorize"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "No such file or directory (os error 2)");
}

TEST(HostOpener, AllowListComesFromTheConfiguredBaseAddresses) {
    tideloom::host::Host host(scratch() + QStringLiteral("/config"));
    RecordingLauncher recorder;
    host.opener().setLauncher(recorder.launcher());
    std::vector<std::string> expected;
    for (const char *base : {tideloom::config::kSlackBase, tideloom::config::kMsIdentityBase,
                             tideloom::config::kAtlassianAuthBase}) {
        const std::string url = std::string(base) + "/authorize?state=x%20y&redirect_uri=z";
        SCOPED_TRACE(url);
        const Reply reply = call(host.dispatcher(), "plugin:opener|open_url", {{"url", url}});
        ASSERT_TRUE(reply.ok) << reply.error;
        expected.push_back(url);

        const std::string elsewhere = std::string(base) + ".elsewhere.example/authorize";
        const Reply refused =
            call(host.dispatcher(), "plugin:opener|open_url", {{"url", elsewhere}});
        EXPECT_EQ(refused.error, "Not allowed to open url " + elsewhere);
    }
    EXPECT_EQ(recorder.opened(), expected);
}

// "Open in …": the services' own web addresses, some of them any subdomain of a domain.
TEST(SourceWebAddresses, SubdomainBasesAdmitTheServicesPagesAndRefuseLookAlikes) {
    RecordingLauncher recorder;
    Opener opener({"https://*.slack.com", "https://outlook.office.com", "https://outlook.live.com",
                   "https://*.atlassian.net"},
                  recorder.launcher());
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://acme.slack.com/archives/C0LAUNCH/p1718000000000100", true},
        {"https://acme-eu.enterprise.slack.com/archives/C1/p2?thread_ts=1.2&cid=C1", true},
        {"https://outlook.office.com/mail/inbox/id/AAMk%3D", true},
        {"https://outlook.live.com/owa/?ItemID=AAMk&exvsurl=1", true},
        {"https://acme.atlassian.net/browse/LAUNCH-12", true},
        {"https://acme.atlassian.net/wiki/spaces/ENG/pages/42", true},
        // Look-alikes and tricks.
        {"https://slack.com.evil.example/", false},
        {"https://evil.example/?x=slack.com", false},
        {"https://evil.example/.slack.com/", false},
        {"https://evilslack.com/archives/C1", false},
        {"https://.slack.com/archives/C1", false},
        {"https://acme..slack.com/archives/C1", false},
        {"https://slack.com/archives/C1", false}, // no subdomain: not a workspace page
        {"https://acme.slack.com", false},          // the base itself, without a path
        {"https://acme.slack.com:8443/archives/C1", false},
        {"https://user@acme.slack.com/archives/C1", false},
        {"https://evil.example\\@acme.slack.com/archives/C1", false},
        {"https://evil.example#.slack.com/", false},
        {"https://evil.example?.slack.com/", false},
        {"http://acme.slack.com/archives/C1", false},
        {"https://acme.atlassian.net.evil.example/browse/X-1", false},
        {"https://outlook.office.com.evil.example/mail", false},
        {"javascript:alert(1)//acme.slack.com/", false},
    };
    std::vector<std::string> expectedOpened;
    for (const auto &[url, allowed] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(opener.isAllowed(url), allowed);
        if (allowed)
            expectedOpened.push_back(url);
        try {
            opener.openUrl(url, std::nullopt);
            EXPECT_TRUE(allowed);
        } catch (const tideloom::shell::CommandFailure &failure) {
            EXPECT_FALSE(allowed);
            EXPECT_EQ(std::string(failure.what()).rfind("Not allowed to open url ", 0), 0u);
        }
    }
    EXPECT_EQ(recorder.opened(), expectedOpened);
}

// The built host admits every configured web address (with "*" as a workspace name).
TEST(HostOpener, AdmitsTheConfiguredSourceWebAddresses) {
    tideloom::host::Host host(scratch() + QStringLiteral("/config-web"));
    RecordingLauncher recorder;
    host.opener().setLauncher(recorder.launcher());
    const QStringList bases = QString::fromUtf8(tideloom::config::kSourceWebBases)
                                  .split(u' ', Qt::SkipEmptyParts);
    ASSERT_FALSE(bases.isEmpty());
    for (QString base : bases) {
        base.replace(QStringLiteral("://*."), QStringLiteral("://acme."));
        const std::string url = base.toStdString() + "/some/page?id=1";
        SCOPED_TRACE(url);
        const Reply reply = call(host.dispatcher(), "plugin:opener|open_url", {{"url", url}});
        EXPECT_TRUE(reply.ok) << reply.error;
    }
}

// A stand-in program that writes its arguments, one a line, to args.txt beside itself and
// then blocks reading a FIFO until the test releases it.
class FakeProgram {
  public:
    explicit FakeProgram(const QString &name)
        : dir_(scratch() + QStringLiteral("/bin-") + name),
          path_(dir_ + QStringLiteral("/") + name) {
        QDir().mkpath(dir_);
        QFile::remove(argsFile());
        QFile::remove(releaseFifo());
        mkfifo(QFile::encodeName(releaseFifo()).constData(), 0600);
        QFile script(path_);
        script.open(QIODevice::WriteOnly | QIODevice::Truncate);
        script.write("#!/bin/sh\n"
                     "here=$(dirname \"$0\")\n"
                     "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$here/args.tmp\"\n"
                     "mv \"$here/args.tmp\" \"$here/args.txt\"\n"
                     "read line < \"$here/release\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
    }

    QString dir() const { return dir_; }
    std::string path() const { return path_.toStdString(); }
    QString argsFile() const { return dir_ + QStringLiteral("/args.txt"); }
    QString releaseFifo() const { return dir_ + QStringLiteral("/release"); }

    // Waits for the program to have written its arguments and answers them.
    std::vector<std::string> awaitArgs() const {
        if (!tideloom::test::waitUntil([&] { return QFileInfo::exists(argsFile()); }))
            return {"<the program never ran>"};
        ran_ = true;
        QFile file(argsFile());
        file.open(QIODevice::ReadOnly);
        std::vector<std::string> args;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                args.push_back(line.toStdString());
        }
        return args;
    }
    // Lets the program end (it blocks until then, like a browser that keeps running). Only a
    // program that ran is waiting for it.
    void release() const {
        if (!ran_)
            return;
        QFile fifo(releaseFifo());
        if (fifo.open(QIODevice::WriteOnly))
            fifo.write("go\n");
    }

  private:
    QString dir_;
    QString path_;
    mutable bool ran_ = false;
};

TEST(DetachedLauncher, PassesTheUrlAsOneArgumentAndDoesNotWait) {
    const std::vector<std::string> urls = {
        "https://slack.com/oauth/v2/authorize?a=1&b=2",
        "https://slack.com/x y'z\"$(touch pwned)`id`;|&",
    };
    for (const auto &url : urls) {
        SCOPED_TRACE(url);
        FakeProgram program(QStringLiteral("browser"));
        auto launch = tideloom::services::detachedLauncher(program.path(), {"--"});
        // Returns while the program still blocks on its FIFO: the launcher does not wait.
        launch(url);
        EXPECT_EQ(program.awaitArgs(), (std::vector<std::string>{"--", url}));
        program.release();
        EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    }
}

TEST(SystemLauncher, StartsXdgOpenWithTheUrlAlone) {
    FakeProgram program(QStringLiteral("xdg-open"));
    const QByteArray oldPath = qgetenv("PATH");
    const auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });
    qputenv("PATH", QFile::encodeName(program.dir()) + ":" + oldPath);

    const std::string url = "https://auth.atlassian.com/authorize?state=s";
    tideloom::services::systemLauncher()(url);
    EXPECT_EQ(program.awaitArgs(), std::vector<std::string>{url});
    program.release();

    // Nothing that would read as an option is handed over.
    for (const std::string option : {"--help", "-v"}) {
        SCOPED_TRACE(option);
        try {
            tideloom::services::systemLauncher()(option);
            ADD_FAILURE() << "launched";
        } catch (const tideloom::shell::CommandFailure &failure) {
            EXPECT_EQ(std::string(failure.what()), "Not allowed to open url " + option);
        }
    }

    // Without xdg-open on the PATH the system's text comes back.
    qputenv("PATH", QFile::encodeName(scratch() + QStringLiteral("/empty-path")));
    try {
        tideloom::services::systemLauncher()(url);
        ADD_FAILURE() << "launched without xdg-open";
    } catch (const tideloom::shell::CommandFailure &failure) {
        EXPECT_EQ(std::string(failure.what()), "No such file or directory (os error 2)");
    }
}

} // namespace
