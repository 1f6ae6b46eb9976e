// The application started on data it cannot use: a file that is no database, a database from
// a newer version, a data folder that takes no writes, a full disk. Each time the window says
// what is wrong and where the file is, the file is left byte for byte as it was, and Quit ends
// the run normally.
//
// The read-only folder and the full disk are made with mounts (a read-only bind mount, a small
// tmpfs), which need root; the program takes a mount namespace of its own before anything
// else runs, so no mount outlives it. Without root the read-only folder is made with
// permission bits and the full disk is skipped, saying why.

#include "tests/e2e/faults/faultfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace tideloom;
using test::WindowDriver;

namespace {

// Set before main() (and so before any thread): mounts made here stay in this process.
const bool kPrivateMounts = [] {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
        return false;
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// Every file under `dir` (relative name → bytes).
std::map<QString, QByteArray> snapshot(const QString &dir) {
    std::map<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files[QDir(dir).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

class DamagedData : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each case starts from an empty folder of its own making.
        dataDir_ = test::freshDataDir();
        ASSERT_TRUE(QDir().mkpath(dataDir_));
    }
    void TearDown() override {
        if (mounted_)
            ::umount2(QFile::encodeName(dataDir_).constData(), MNT_DETACH);
        QFile::setPermissions(dataDir_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(dataDir_).removeRecursively();
    }

    QString dbPath() const { return QDir(dataDir_).filePath(QStringLiteral("tideloom.db")); }

    // A database as this version leaves it, with one stored mention.
    void makeDatabase() {
        host::Host host;
        ASSERT_TRUE(test::call(host.dispatcher(), "plugin:sql|load", {{"db", "sqlite:tideloom.db"}}).ok);
        const shell::Reply insert = test::call(
            host.dispatcher(), "plugin:sql|execute",
            {{"db", "sqlite:tideloom.db"},
             {"query", "INSERT INTO preferences (key, value) VALUES ('userName', 'Ada')"},
             {"values", shell::Json::array()}});
        ASSERT_TRUE(insert.ok) << insert.error;
        host.sql().closeAll();
    }

    // Runs sqlite on the file directly, as another program would.
    void sql(const std::string &statement) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath()).constData(), &db), SQLITE_OK);
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // Starts the app on the folder as it is now and checks what the window says, that no view
    // shows, and that every file in the folder is still there as it was. `folder` is a field of
    // the host's folder check and the value it must have.
    void expectProblemShown(const QString &title,
                            std::optional<std::pair<std::string, bool>> folder = std::nullopt) {
        const auto before = snapshot(dataDir_);
        ASSERT_FALSE(before.empty());
        shell::Json check;
        const int exit = test::runApplication([&](host::Host &host, WindowDriver &driver) {
            ASSERT_NE(driver.waitFor(QStringLiteral("dataProblemTitle")), nullptr);
            EXPECT_EQ(driver.text(QStringLiteral("dataProblemTitle")), title);
            const QString detail = driver.text(QStringLiteral("dataProblemDetail"));
            EXPECT_TRUE(detail.contains(QStringLiteral("The file is at ") + dbPath() + "."))
                << detail.toStdString();
            EXPECT_TRUE(detail.contains(QStringLiteral("left it exactly as it is")))
                << detail.toStdString();
            // Nothing else: no name prompt, no sidebar, no view.
            for (const char *other : {"nameField", "sidebar", "triageList", "loadingText"})
                EXPECT_EQ(driver.find(QString::fromLatin1(other)), nullptr) << other;
            const shell::Reply reply =
                test::call(host.dispatcher(), "data_folder_check", {{"db", "sqlite:tideloom.db"}});
            EXPECT_TRUE(reply.ok) << reply.error;
            check = reply.value;
        });
        EXPECT_EQ(exit, 0);
        EXPECT_EQ(check.value("path", ""), dbPath().toStdString());
        if (folder)
            EXPECT_EQ(check.value(folder->first, !folder->second), folder->second) << check.dump();
        const auto after = snapshot(dataDir_);
        for (const auto &[file, bytes] : before) {
            const auto it = after.find(file);
            ASSERT_NE(it, after.end()) << file.toStdString() << " was removed";
            EXPECT_TRUE(it->second == bytes) << file.toStdString() << " was changed";
        }
    }

    QString dataDir_;
    bool mounted_ = false;
};

TEST_F(DamagedData, AFileThatIsNoDatabase) {
    QFile file(dbPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 200; ++i)
        file.write("These are notes someone kept here, not a database.\n");
    file.close();
    expectProblemShown(QStringLiteral("Tideloom's data file is damaged"));
}

TEST_F(DamagedData, ADatabaseFromANewerVersion) {
    ASSERT_NO_FATAL_FAILURE(makeDatabase());
    // A migration this build does not know, as a newer version records it.
    sql("INSERT INTO _tideloom_migrations (version, description, success, checksum, "
        "execution_time) VALUES (99, 'from_a_newer_version', TRUE, x'00', 1)");
    expectProblemShown(QStringLiteral("Your data was saved by a newer version of Tideloom"));
}

TEST_F(DamagedData, AReadOnlyDataFolder) {
    ASSERT_NO_FATAL_FAILURE(makeDatabase());
    const QByteArray dir = QFile::encodeName(dataDir_);
    if (kPrivateMounts) {
        ASSERT_EQ(::mount(dir.constData(), dir.constData(), nullptr, MS_BIND, nullptr), 0);
        mounted_ = true;
        ASSERT_EQ(::mount(nullptr, dir.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                          nullptr),
                  0);
    } else if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads past permission bits, and no mount namespace was to be had "
                        "for a read-only bind mount";
    } else {
        ASSERT_TRUE(QFile::setPermissions(dataDir_, QFile::ReadOwner | QFile::ExeOwner));
    }
    expectProblemShown(QStringLiteral("Tideloom cannot write to its data folder"),
                       std::pair{std::string("writable"), false});
}

TEST_F(DamagedData, AFullDisk) {
    if (!kPrivateMounts)
        GTEST_SKIP() << "a full disk is a small tmpfs, and mounting one needs root (CI runs as "
                        "root)";
    // A sound database on a disk with no room left.
    ASSERT_NO_FATAL_FAILURE(makeDatabase());
    const QByteArray dir = QFile::encodeName(dataDir_);
    const auto kept = snapshot(dataDir_);
    ASSERT_EQ(::mount("tmpfs", dir.constData(), "tmpfs", 0, "size=512k,mode=0700"), 0);
    mounted_ = true;
    for (const auto &[name, bytes] : kept) {
        QFile copy(QDir(dataDir_).filePath(name));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        ASSERT_EQ(copy.write(bytes), bytes.size());
    }
    QFile filler(QDir(dataDir_).filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    expectProblemShown(QStringLiteral("The disk that holds your data is full"),
                       std::pair{std::string("full"), true});
}

} // namespace
