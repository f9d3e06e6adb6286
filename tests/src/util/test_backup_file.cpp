/*
 * Checks how a backup file's name becomes a path, on a temporary folder holding one file directly,
 * one in a subfolder named by its first two characters, and one in both places. ResolveBackupFile
 * returns a path only for a file that exists, while BackupFilePath builds one without needing the
 * file. Both give an empty string for a malformed name.
 */
#include "src/util/BackupFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void touch(const QString& path)
{
    QFile f(path);
    // A failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

TEST(BackupFile, ResolvesFlatThenTwoLevelAndRefusesOtherNames)
{
    QTemporaryDir tmp;
    const std::string folder = tmp.path().toStdString();
    const std::string flat = "31bb7ba8914766d4ba40d6dfb6113c8b614be442";
    const std::string nested = "1b6b187a1b60b9ae8b720c79e2c67f472bab09c0";
    const std::string both = "cd6702cea29fe89cf280a76794405adb17f9a0ee";
    touch(tmp.filePath(QString::fromStdString(flat)));
    QDir(tmp.path()).mkpath(QStringLiteral("1b"));
    touch(tmp.filePath(QStringLiteral("1b/") + QString::fromStdString(nested)));
    QDir(tmp.path()).mkpath(QStringLiteral("cd"));
    touch(tmp.filePath(QString::fromStdString(both)));
    touch(tmp.filePath(QStringLiteral("cd/") + QString::fromStdString(both)));
    // A folder of that name is not a file.
    QDir(tmp.path()).mkpath(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));

    EXPECT_EQ(ResolveBackupFile(folder, flat), folder + "/" + flat);
    EXPECT_EQ(ResolveBackupFile(folder + "/", flat), folder + "/" + flat);
    EXPECT_EQ(ResolveBackupFile(folder, nested), folder + "/1b/" + nested);
    // With copies in both places, the one directly in the folder wins over cd/.
    EXPECT_EQ(ResolveBackupFile(folder, both), folder + "/" + both);
    EXPECT_EQ(ResolveBackupFile(folder, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), "");
    // A well-formed name without a file: resolving gives nothing, yet BackupFilePath still gives
    // the flat path.
    EXPECT_EQ(ResolveBackupFile(folder, "3d0d7e5fb2ce288813306e4d4636395e047a3d28"), "");
    EXPECT_EQ(BackupFilePath(folder, "3d0d7e5fb2ce288813306e4d4636395e047a3d28"),
              folder + "/3d0d7e5fb2ce288813306e4d4636395e047a3d28");
    // A name must be exactly 40 hexadecimal digits. These have 0, 41, 39 and 41 characters, and
    // the last has 40 but starts with g; the second would also climb out of the folder.
    for (const char* bad : {"", "../31bb7ba8914766d4ba40d6dfb6113c8b614be4", "31bb7ba8914766d4ba40d6dfb6113c8b614be44",
                            "31bb7ba8914766d4ba40d6dfb6113c8b614be4422", "g1bb7ba8914766d4ba40d6dfb6113c8b614be442"}) {
        EXPECT_EQ(ResolveBackupFile(folder, bad), "") << bad;
        EXPECT_EQ(BackupFilePath(folder, bad), "") << bad;
    }
    EXPECT_EQ(ResolveBackupFile("", flat), "");
}
