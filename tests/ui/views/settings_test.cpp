#include "tests/ui/app/uifixture.h"
#include "ui/connectors/synchealth.h"
#include "ui/theme/tokens.h"
#include "ui/views/settingscontroller.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tideloom::ui;
using namespace tideloom::test;

namespace {

TEST(SettingsTexts, QuietHoursTitleAndSubtitle) {
    struct Case {
        bool enabled;
        const char *start, *end, *title, *subtitle;
    };
    const std::vector<Case> cases = {
        {true, "21:00", "08:00", "9:00 PM – 8:00 AM", "Nothing surfaces until quiet hours end"},
        {true, "22:30", "08:00", "10:30 PM – 8:00 AM", "Nothing surfaces until quiet hours end"},
        {true, "00:00", "12:00", "12:00 AM – 12:00 PM", "Nothing surfaces until quiet hours end"},
        {true, "", "07:05", "12:00 AM – 7:05 AM", "Nothing surfaces until quiet hours end"},
        {false, "21:00", "08:00", "Quiet hours off", "Notifications can arrive any time"},
    };
    for (const Case &c : cases) {
        Preferences p;
        p.quietHoursEnabled = c.enabled;
        p.quietHoursStart = QString::fromLatin1(c.start);
        p.quietHoursEnd = QString::fromLatin1(c.end);
        EXPECT_EQ(quietHoursTitle(p).toStdString(), c.title);
        EXPECT_EQ(quietHoursSubtitle(p).toStdString(), c.subtitle);
    }
}

TEST(SettingsTexts, TimeFieldTextsAreJudgedAsTheyAreTyped) {
    const TimeEntry complete = TimeEntry::Complete;
    const TimeEntry unfinished = TimeEntry::Unfinished;
    const TimeEntry impossible = TimeEntry::Impossible;
    const std::vector<std::pair<const char *, TimeEntry>> cases = {
        // valid
        {"22:30", complete},
        {"00:00", complete},
        {"23:59", complete},
        {"08:05", complete},
        // half-typed, as the masked field reports it, and emptied
        {"2:", unfinished},
        {"22:", unfinished},
        {"22:3", unfinished},
        {"0:", unfinished},
        {":", unfinished},
        {"", unfinished},
        {"1", unfinished},
        // impossible, as soon as the wrong place is typed
        {"25:30", impossible},
        {"24:00", impossible},
        {"3:", impossible},
        {"9:", impossible},
        {"12:60", impossible},
        {"12:7", impossible},
        {"ab:cd", impossible},
        {"1a:", impossible},
        {"123:00", impossible},
    };
    for (const auto &[typed, expected] : cases) {
        const TimeEntry entry = checkTimeText(QString::fromLatin1(typed));
        EXPECT_EQ(int(entry), int(expected)) << typed;
        EXPECT_EQ(timeEntryHint(entry).isEmpty(), entry != impossible) << typed;
    }
}

TEST(QuietTimeField, StoresOnlyCompleteTimesAndFallsBackToTheStoredOne) {
    QString stored = QStringLiteral("21:00");
    QStringList writes;
    QuietTimeField field([&] { return stored; },
                         [&](QString value) {
                             writes << value;
                             stored = value;
                         });
    QSignalSpy resets(&field, &QuietTimeField::textReset);
    EXPECT_EQ(field.text(), QStringLiteral("21:00"));

    // Typing "2230" over the selected text, key by key.
    for (const char *typed : {"2:", "22:", "22:3"}) {
        field.edit(QString::fromLatin1(typed));
        EXPECT_FALSE(field.invalid()) << typed;
    }
    EXPECT_TRUE(writes.isEmpty());
    field.edit(QStringLiteral("22:30"));
    EXPECT_EQ(writes, QStringList{"22:30"});
    field.edit(QStringLiteral("22:30")); // the same again stores nothing
    EXPECT_EQ(writes.size(), 1);

    // An impossible time shows as such, stores nothing, and leaving the field shows the
    // stored time again.
    field.edit(QStringLiteral("25:30"));
    EXPECT_TRUE(field.invalid());
    EXPECT_EQ(field.hint(), QStringLiteral("Not a time — use 00:00 to 23:59"));
    EXPECT_EQ(field.text(), QStringLiteral("25:30"));
    field.finish();
    EXPECT_FALSE(field.invalid());
    EXPECT_EQ(field.hint(), QString());
    EXPECT_EQ(field.text(), QStringLiteral("22:30"));
    EXPECT_EQ(resets.count(), 1);

    // Emptied, or left half-typed: nothing stored, the stored time comes back.
    for (const char *typed : {":", "0:"}) {
        field.edit(QString::fromLatin1(typed));
        EXPECT_FALSE(field.invalid()) << typed;
        field.finish();
        EXPECT_EQ(field.text(), QStringLiteral("22:30")) << typed;
    }
    EXPECT_EQ(writes, QStringList{"22:30"});

    // A finished complete time stays as typed.
    field.edit(QStringLiteral("06:45"));
    field.finish();
    EXPECT_EQ(field.text(), QStringLiteral("06:45"));
    EXPECT_EQ(writes, (QStringList{"22:30", "06:45"}));

    // Once typed in, the field is the user's: a late load does not overwrite it.
    stored = QStringLiteral("20:00");
    field.storedChanged();
    EXPECT_EQ(field.text(), QStringLiteral("06:45"));
}

TEST(SettingsTexts, SourceStatus) {
    struct Case {
        bool busy, connected;
        const char *as, *expected;
    };
    const std::vector<Case> cases = {
        {false, true, "Acme", "Connected as Acme"}, {false, true, "", "Connected"},
        {false, false, "", "Not connected"},        {true, true, "Acme", "Connecting…"},
        {true, false, "", "Connecting…"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sourceStatusText(c.busy, c.connected, QString::fromUtf8(c.as)).toStdString(),
                  c.expected);
}

class SettingsTest : public UiFixture {
  protected:
    std::unique_ptr<SettingsController> open() {
        auto settings = std::make_unique<SettingsController>(
            QList<SettingsController::Source>{{slack_, QStringLiteral("Slack")},
                                              {outlook_, QStringLiteral("Outlook")},
                                              {jira_, QStringLiteral("Jira & Confluence")}});
        EXPECT_TRUE(waitUntil([&] { return settings->isLoaded(); }));
        return settings;
    }
    QStringList cadenceSelection(SettingsController &settings) {
        auto *model = static_cast<CadenceModel *>(settings.cadence());
        QStringList selected;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->data(model->index(row), CadenceModel::SelectedRole).toBool())
                selected << model->data(model->index(row), CadenceModel::ValueRole).toString();
        }
        return selected;
    }
};

TEST_F(SettingsTest, NothingStoredShowsTheDefaults) {
    auto settings = open();
    QAbstractItemModelTester tester(static_cast<CadenceModel *>(settings->cadence()),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(cadenceSelection(*settings), QStringList{"twice_daily"});
    EXPECT_EQ(settings->quietTitle(), QStringLiteral("9:00 PM – 8:00 AM"));
    EXPECT_TRUE(settings->quietHoursEnabled());
    EXPECT_EQ(CADENCE_OPTIONS.at(1).label, QStringLiteral("Twice-daily digest"));
    EXPECT_EQ(CADENCE_OPTIONS.at(1).desc, QStringLiteral("A calm summary at 9am and 4pm"));
}

TEST_F(SettingsTest, EveryChangeShowsAtOnceAndIsStored) {
    await(
        savePreference(database(), QStringLiteral("digestCadence"), QStringLiteral("once_daily")));
    auto settings = open();
    EXPECT_EQ(cadenceSelection(*settings), QStringList{"once_daily"});

    await(settings->changePreference(QStringLiteral("digestCadence"), QStringLiteral("realtime")));
    EXPECT_EQ(cadenceSelection(*settings), QStringList{"realtime"});
    EXPECT_EQ(storedPreference(QStringLiteral("digestCadence")), QStringLiteral("realtime"));

    settings->toggleQuietHours();
    EXPECT_FALSE(settings->quietHoursEnabled()); // at once, before the write lands
    EXPECT_EQ(settings->quietTitle(), QStringLiteral("Quiet hours off"));
    EXPECT_EQ(settings->quietSubtitle(), QStringLiteral("Notifications can arrive any time"));
    ASSERT_TRUE(waitUntil([&] { return storedPreference("quietHoursEnabled") == "false"; }));
    settings->toggleQuietHours();
    ASSERT_TRUE(waitUntil([&] { return storedPreference("quietHoursEnabled") == "true"; }));
    EXPECT_EQ(settings->quietHoursStart(), QStringLiteral("21:00"));

    settings->startField()->edit(QStringLiteral("22:30"));
    EXPECT_EQ(settings->quietTitle(), QStringLiteral("10:30 PM – 8:00 AM"));
    ASSERT_TRUE(waitUntil([&] { return storedPreference("quietHoursStart") == "22:30"; }));
    // An emptied field stores nothing and keeps the title.
    settings->endField()->edit(QStringLiteral(":"));
    settings->endField()->finish();
    EXPECT_EQ(settings->quietTitle(), QStringLiteral("10:30 PM – 8:00 AM"));
    EXPECT_EQ(settings->endField()->text(), QStringLiteral("08:00"));
    settle();
    EXPECT_EQ(storedPreference(QStringLiteral("quietHoursEnd")), std::nullopt);

    // A failed write is not reported: the view keeps showing the new value.
    transport_->failWith("plugin:sql|execute", "database is locked", "preferences");
    await(
        settings->changePreference(QStringLiteral("digestCadence"), QStringLiteral("twice_daily")));
    EXPECT_EQ(cadenceSelection(*settings), QStringList{"twice_daily"});
    EXPECT_EQ(storedPreference(QStringLiteral("digestCadence")), QStringLiteral("realtime"));
}

TEST_F(SettingsTest, AChoiceMadeWhileLoadingOutlivesTheLoad) {
    await(savePreference(database(), QStringLiteral("quietHoursStart"), QStringLiteral("22:15")));
    SettingsController settings(
        QList<SettingsController::Source>{{slack_, QStringLiteral("Slack")}});
    ASSERT_FALSE(settings.isLoaded());
    settings.selectCadence(QStringLiteral("realtime"));
    settings.toggleQuietHours();
    ASSERT_TRUE(waitUntil([&] { return settings.isLoaded(); }));

    EXPECT_EQ(cadenceSelection(settings), QStringList{"realtime"});
    EXPECT_FALSE(settings.quietHoursEnabled());
    EXPECT_EQ(settings.quietHoursStart(), QStringLiteral("22:15"))
        << "the rest comes from the store";
    // The time fields show what is stored once it arrives.
    EXPECT_EQ(settings.startField()->text(), QStringLiteral("22:15"));
    EXPECT_EQ(settings.endField()->text(), QStringLiteral("08:00"));
    EXPECT_TRUE(
        waitUntil([&] { return storedPreference(QStringLiteral("digestCadence")) == "realtime"; }));
    EXPECT_TRUE(waitUntil(
        [&] { return storedPreference(QStringLiteral("quietHoursEnabled")) == "false"; }));
}

TEST_F(SettingsTest, TheNameRowHandsOnAChangedNameTrimmedAndOtherwiseShowsTheStoredOne) {
    await(savePreference(database(), QStringLiteral("userName"), QStringLiteral("Mara")));
    QStringList saved;
    SettingsController settings(QList<SettingsController::Source>{}, nullptr, nullptr,
                                [&](QString name) { saved << name; });
    ASSERT_TRUE(waitUntil([&] { return settings.isLoaded(); }));
    EXPECT_EQ(settings.userName(), QStringLiteral("Mara"));
    QSignalSpy resets(&settings, &SettingsController::nameReset);

    struct Case {
        const char *typed;
        const char *saves; // nullptr: nothing
        const char *shown;
    };
    const std::vector<Case> cases = {
        {"   ", nullptr, "Mara"},
        {"", nullptr, "Mara"},
        {" Mara ", nullptr, "Mara"},
        {"  Mara Quinn ", "Mara Quinn", "Mara Quinn"},
        {"night  shift", "night  shift", "night  shift"},
    };
    for (const Case &c : cases) {
        saved.clear();
        const int resetsBefore = int(resets.count());
        settings.commitName(QString::fromUtf8(c.typed));
        if (c.saves)
            EXPECT_EQ(saved, QStringList{QString::fromUtf8(c.saves)}) << c.typed;
        else
            EXPECT_TRUE(saved.isEmpty()) << c.typed;
        EXPECT_EQ(settings.userName().toStdString(), c.shown) << c.typed;
        EXPECT_EQ(resets.count(), resetsBefore + 1) << c.typed;
    }
}

TEST_F(SettingsTest, ConnectStoresTheConnectionAndDisconnectDeletesIt) {
    auto settings = open();
    SourceRow *row = settings->sourceRow(0);
    ASSERT_TRUE(waitUntil([&] { return row->statusText() == "Not connected"; }));
    EXPECT_EQ(row->buttonText(), QStringLiteral("Connect"));
    EXPECT_EQ(row->dotColor(), QColor::fromRgba(tokens::today));

    Gate signIn;
    slack_->signInGate = &signIn;
    row->click();
    EXPECT_TRUE(row->busy());
    EXPECT_EQ(row->statusText(), QStringLiteral("Connecting…"));
    EXPECT_EQ(row->buttonText(), QStringLiteral("Connect")); // as before the click
    EXPECT_FALSE(row->clickable());
    row->click(); // ignored while busy
    // Another row works meanwhile: each has its own busy flag.
    outlook_->connectedAs = QStringLiteral("");
    await(settings->sourceRow(1)->action());
    EXPECT_EQ(settings->sourceRow(1)->statusText(), QStringLiteral("Connected"));

    signIn.open();
    ASSERT_TRUE(waitUntil([&] { return !row->busy(); }));
    EXPECT_EQ(slack_->connectCalls, 1);
    EXPECT_EQ(row->statusText(), QStringLiteral("Connected as Acme workspace"));
    EXPECT_EQ(row->buttonText(), QStringLiteral("Disconnect"));
    EXPECT_EQ(row->dotColor(), QColor::fromRgba(tokens::week));
    const auto stored = await(getConnection(database(), QStringLiteral("slack")));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->provider, QStringLiteral("slack"));
    EXPECT_EQ(stored->connectedAs, QStringLiteral("Acme workspace"));
    EXPECT_EQ(stored->status, QStringLiteral("connected"));
    EXPECT_EQ(stored->connectedAt, QStringLiteral("2024-06-01T10:30:00.000Z"));

    await(row->action());
    EXPECT_EQ(slack_->disconnectCalls, 1);
    EXPECT_FALSE(row->connected());
    EXPECT_FALSE(await(getConnection(database(), QStringLiteral("slack"))).has_value());
}

TEST_F(SettingsTest, ARowCountsAsConnectedWhateverItsStoredStatus) {
    await(saveConnection(database(), Connection{"jira", "jira", "acme.atlassian.net", "error",
                                                "2024-05-01T00:00:00.000Z"}));
    auto settings = open();
    SourceRow *row = settings->sourceRow(2);
    ASSERT_TRUE(waitUntil([&] { return row->connected(); }));
    EXPECT_EQ(row->name(), QStringLiteral("Jira & Confluence"));
    // A refused sign-in is not shown as a plain "Connected": the row offers a new one.
    EXPECT_EQ(row->statusText(), QStringLiteral("Signed out of acme.atlassian.net"));
    EXPECT_EQ(row->dotColor(), QColor::fromRgba(tokens::overdue));
    EXPECT_EQ(row->buttonText(), QStringLiteral("Disconnect"));
    EXPECT_TRUE(row->showReconnect());
}

TEST_F(SettingsTest, TheSyncLineFollowsTheSourcesSyncs) {
    await(saveConnection(
        database(), Connection{"slack", "slack", "Acme", "connected", "2024-05-01T00:00:00.000Z"}));
    auto health = std::make_shared<SyncHealth>();
    SettingsController settings({{slack_, QStringLiteral("Slack")}}, nullptr, health);
    SourceRow *row = settings.sourceRow(0);
    ASSERT_TRUE(waitUntil([&] { return row->connected(); }));
    EXPECT_EQ(row->syncText(), QStringLiteral("Not synced yet"));
    EXPECT_FALSE(row->syncFailing());

    health->started("slack");
    EXPECT_EQ(row->syncText(), QStringLiteral("Syncing…"));
    health->succeeded("slack", "2024-06-01T10:27:00.000Z");
    EXPECT_EQ(row->syncText(), QStringLiteral("Synced 3m ago"));

    health->started("slack");
    health->failed("slack", "2024-06-01T10:30:00.000Z",
                   {SyncProblem::SignInNeeded, QStringLiteral("invalid_auth"), std::nullopt});
    EXPECT_EQ(row->syncText(), QStringLiteral("Slack needs you to sign in again"));
    EXPECT_TRUE(row->syncFailing());
    EXPECT_TRUE(row->showReconnect());

    // Reconnect signs in again under the new label and keeps the stored mentions.
    seed({makeMention("kept", "2024-06-01T09:00:00.000Z")});
    slack_->connectedAs = QStringLiteral("Acme again");
    await(row->reconnectAction());
    EXPECT_EQ(slack_->connectCalls, 1);
    EXPECT_EQ(row->statusText(), QStringLiteral("Connected as Acme again"));
    EXPECT_FALSE(row->showReconnect());
    EXPECT_EQ(health->state("slack").problem, SyncProblem::None);
    EXPECT_EQ(storedStatus("kept"), QStringLiteral("new"));

    // A failed sign-in leaves the row as it was, with the error under it.
    health->failed("slack", "2024-06-01T10:31:00.000Z",
                   {SyncProblem::SignInNeeded, QStringLiteral("invalid_auth"), std::nullopt});
    slack_->connectFailure = failure("Slack did not return an authorization code");
    await(row->reconnectAction());
    EXPECT_EQ(row->error(), QStringLiteral("Slack did not return an authorization code"));
    EXPECT_TRUE(row->showReconnect());
}

TEST_F(SettingsTest, FailuresShowUnderTheRowAndKeepItsState) {
    auto settings = open();
    SourceRow *row = settings->sourceRow(0);
    ASSERT_TRUE(waitUntil([&] { return row->statusText() == "Not connected"; }));

    struct Case {
        std::exception_ptr connectFailure;
        const char *failSql; // a statement part to fail, or nullptr
        const char *expected;
    };
    const std::vector<Case> cases = {
        {failure("OAuth state mismatch — possible CSRF, aborting"), nullptr,
         "OAuth state mismatch — possible CSRF, aborting"},
        {wordlessFailure(), nullptr, "Something went wrong connecting to Slack"},
        // A failure whose message is empty shows no line.
        {failure(""), nullptr, ""},
        // Signed in, but the row could not be stored: still not connected.
        {nullptr, "INSERT OR REPLACE INTO connections", "disk I/O error"},
    };
    for (const Case &c : cases) {
        transport_->clearRules();
        slack_->connectFailure = c.connectFailure;
        if (c.failSql)
            transport_->failWith("plugin:sql|execute", "disk I/O error", c.failSql);
        await(row->action());
        EXPECT_EQ(row->error().toStdString(), c.expected);
        EXPECT_EQ(row->showError(), *c.expected != '\0');
        EXPECT_FALSE(row->connected());
        EXPECT_FALSE(row->busy());
    }

    // A failed disconnect uses the same fallback and leaves the row connected.
    transport_->clearRules();
    slack_->connectFailure = nullptr;
    await(row->action());
    ASSERT_TRUE(row->connected());
    EXPECT_FALSE(row->showError()); // cleared by the new action
    slack_->disconnectFailure = wordlessFailure();
    await(row->action());
    EXPECT_EQ(row->error(), QStringLiteral("Something went wrong connecting to Slack"));
    EXPECT_TRUE(row->connected());
}

} // namespace

// The login switch keeps its state only in the desktop's autostart entry.
TEST_F(SettingsTest, TheLoginSwitchWritesAndRemovesTheAutostartEntry) {
    const QString entry = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                              .filePath(QStringLiteral("autostart/app.tideloom.desktop.desktop"));
    ASSERT_TRUE(entry.startsWith(qEnvironmentVariable("TIDELOOM_TEST_SCRATCH")));
    QFile::remove(entry);
    auto readEntry = [&] {
        QFile file(entry);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    auto settings = open();
    await(settings->readOpenAtLogin());
    EXPECT_FALSE(settings->openAtLogin());

    await(settings->setOpenAtLogin(true));
    EXPECT_TRUE(settings->openAtLogin());
    const QString text = readEntry();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") +
                              QCoreApplication::applicationFilePath() +
                              QStringLiteral("\" --hidden\n")))
        << text.toStdString();
    // The desktop's own checker accepts it.
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {entry});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();

    // Switching off shows at once and removes the entry.
    settings->toggleOpenAtLogin();
    EXPECT_FALSE(settings->openAtLogin());
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(entry); }));
    EXPECT_FALSE(settings->openAtLogin());

    // What another tool leaves in the entry is what the switch shows when Settings opens.
    const struct {
        const char *entryText; // none: no entry at all
        bool on;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=tideloom --hidden\n", true},
        {"[Desktop Entry]\nType=Application\nExec=tideloom --hidden\n"
         "X-GNOME-Autostart-enabled=false\n",
         false},
        {"[Desktop Entry]\nType=Application\nExec=tideloom --hidden\nHidden=true\n", false},
        {nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entryText ? c.entryText : "no entry");
        QFile::remove(entry);
        if (c.entryText) {
            QFile file(entry);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.entryText);
        }
        auto reopened = open();
        await(reopened->readOpenAtLogin());
        EXPECT_EQ(reopened->openAtLogin(), c.on);
    }
    QFile::remove(entry);
}
