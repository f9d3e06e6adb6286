/*
 * Checks where the program finds a folder it can write to, and that the help page is in the build.
 * The fixture points the static resource path and the user data location at temporary folders,
 * then the tests vary the resource path and compare the folder returned. Both settings are
 * process-wide, so the fixture puts the resource path back and clears the variable afterwards.
 */
#include "src/common/OutsideLinks.h"
#include "src/common/QIAnyUtil.h"

#include "tests/src/pages/PageTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

struct WritableFolder : ::testing::Test {
    WritableFolder()
    {
        pagetest::app();
        saved = QIAnyUtil::s_resourcePath;
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    }
    ~WritableFolder() override
    {
        QIAnyUtil::s_resourcePath = saved;
        qunsetenv("XDG_DATA_HOME");
    }
    QString userFolder() const
    {
        // Only computes the path; nothing is created, so tests can use it to see whether
        // getWritablePath made the folder.
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    QTemporaryDir home;
    QTemporaryDir resources;
    QString saved;
};

TEST_F(WritableFolder, ResourceFolderWhenWritable)
{
    QIAnyUtil::s_resourcePath = resources.path();
    EXPECT_EQ(QIAnyUtil::getWritablePath(), resources.path());
    EXPECT_FALSE(QFileInfo::exists(userFolder()));
}

TEST_F(WritableFolder, UserDataFolderOtherwiseMadePrivate)
{
    // Stops the test before it can create folders in the real user's data location, should the
    // redirection not work.
    ASSERT_TRUE(userFolder().startsWith(home.path()));
    // An installed resource folder that is not there, or is not a folder.
    QFile file(resources.path() + QStringLiteral("/plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The user folder exists by the second round, so this covers both creating it and finding it
    // again.
    for (const QString& place : {resources.path() + QStringLiteral("/missing"), file.fileName()}) {
        SCOPED_TRACE(place.toStdString());
        QIAnyUtil::s_resourcePath = place;
        const QString path = QIAnyUtil::getWritablePath();
        EXPECT_EQ(path, userFolder());
        const QFileInfo info(path);
        EXPECT_TRUE(info.isDir());
        // Keeps only the group and other bits: mode 0700 leaves nothing and passes, while 0750
        // would leave ReadGroup and ExeGroup.
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                        | QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions());
    }
    // A folder the user cannot write (not testable as root, who can).
    if (geteuid() != 0) {
        QIAnyUtil::s_resourcePath = resources.path();
        QFile::setPermissions(resources.path(), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_EQ(QIAnyUtil::getWritablePath(), userFolder());
        // Write permission has to return, or the temporary folder could not delete the file inside
        // it. The check above is non-fatal so that this line is reached even when it fails.
        QFile::setPermissions(resources.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST(HelpPage, LiesInTheBuildsResourceFolder)
{
    // applicationDirPath needs an application object to exist.
    pagetest::app();
    const QString page = QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/")
        + QStringLiteral(RR_HELP_PAGE);
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
    const QString html = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("<html")));
    EXPECT_TRUE(html.contains(QStringLiteral("Linux")));
    EXPECT_FALSE(html.contains(QStringLiteral("Mac")));
}

} // namespace
