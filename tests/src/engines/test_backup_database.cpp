/*
 * Checks how a backup path becomes an SQLite file URI, and that a database opened by path is the
 * right one and is left unchanged. The first test compares URI strings alone. The second builds a
 * fixture backup, closes it, and hashes its folder before and after the opens.
 */
#include "src/util/BackupDatabase.h"
#include "tests/fixture/BackupFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <string>

TEST(BackupDatabase, UriEscapesEverythingButPlainPathCharacters)
{
    // Unescaped, '#' would start a fragment, '?' the query and '%' an escape, so "/#1?x=%" would
    // name another file. Bytes outside ASCII are escaped one at a time: C3 A9 becomes %C3%A9. An
    // empty path gives an empty URI.
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b.sqlite", "file:///a/b.sqlite?immutable=1"},
        {"/my backup/#1?x=%", "file:///my%20backup/%231%3Fx%3D%25?immutable=1"},
        {"//server/share", "file:////server/share?immutable=1"},
        {"/\xC3\xA9t\xC3\xA9", "file:///%C3%A9t%C3%A9?immutable=1"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupDatabaseUri(c.first), c.second) << c.first;

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // A relative path is completed with the working directory. The directory is inserted unescaped
    // here, so the test has to run in one with a plain name.
    EXPECT_EQ(BackupDatabaseUri("rel/x"), "file://" + std::string(cwd) + "/rel/x?immutable=1");
}

// A folder name full of URI syntax still names the right file, the file is
// read as it stands, and a missing file is not created.
TEST(BackupDatabase, OpensReadOnlyUnderAnyFolderName)
{
    QTemporaryDir root;
    // If '?' got through, mode=rwc and immutable=0 would be read as options, and a raw %41 would
    // be decoded to "A".
    const std::string folder =
        QDir(root.path()).filePath(QString::fromUtf8("backup #1?mode=rwc&immutable=0 %41 \xC3\xA9")).toStdString();
    fixture::BackupFixture backup(folder, fixture::Layout::Flat);
    backup.addChatSession(std::string("a@s.whatsapp.net"), std::string("A"));
    backup.close();
    const std::string path = backup.pathOf(fixture::Database::ChatStore);
    const auto before = fixture::HashFolder(folder);

    sqlite3* db = OpenBackupDatabase(path);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(sqlite3_exec(db, "select count(*) from ZWACHATSESSION", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(db, "create table t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_db_readonly(db, "main"), 1);
    sqlite3_close(db);

    const std::string missing = folder + "/0000000000000000000000000000000000000000";
    EXPECT_EQ(OpenBackupDatabase(missing), nullptr);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(missing)));
    EXPECT_EQ(OpenBackupDatabase(""), nullptr);
    // Compared last, so that the refused write and the failed opens are covered too.
    EXPECT_EQ(fixture::HashFolder(folder), before);
}
