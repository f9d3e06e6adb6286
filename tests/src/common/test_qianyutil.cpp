#include "src/common/QIAnyUtil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

TEST(QIAnyUtil, StartValuesAndInstance)
{
    EXPECT_EQ(QIAnyUtil::s_whatsappCount, -1);
    EXPECT_EQ(QIAnyUtil::s_contactCount, -1);
    EXPECT_TRUE(QIAnyUtil::s_BackupPath.isEmpty());
    QIAnyUtil* one = QIAnyUtil::Instance();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(QIAnyUtil::Instance(), one);
    EXPECT_TRUE(one->m_contactNames.isEmpty());
    EXPECT_TRUE(one->m_contactValues.isEmpty());
}

TEST(QIAnyUtil, ResourcePathIsTheSiblingOfTheExecutablesFolderAndFixed)
{
    int argc = 1;
    char arg0[] = "test_qianyutil";
    char* argv[] = {arg0, nullptr};
    const QString path = [&] {
        QCoreApplication app(argc, argv);
        return QIAnyUtil::getResourcePath();
    }();
    // The build tree lays out bin/ and its sibling Resources/ with image/ in it.
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Resources"))) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/image")).isDir()) << path.toStdString();
    // Computed once: later calls return it without asking Qt again (there is
    // no application object any more).
    EXPECT_EQ(QIAnyUtil::getResourcePath(), path);
}

// An installed program has no sibling "Resources" folder; it finds its
// pictures in <prefix>/share/chatreviver/Resources. The test copies its own
// executable into such a layout and runs the copy, which prints the folder
// it found (RR_PRINT_RESOURCE_PATH set) instead of testing.
TEST(QIAnyUtil, InstalledProgramFindsTheDataFolder)
{
    int argc = 1;
    char arg0[] = "test_qianyutil";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("RR_PRINT_RESOURCE_PATH")) {
        std::printf("%s\n", qPrintable(QIAnyUtil::getResourcePath()));
        return;
    }
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QString root = QFileInfo(prefix.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/bin")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/share/chatreviver/Resources/image")));
    const QString copy = root + QStringLiteral("/bin/test_qianyutil");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/proc/self/exe"), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));

    const auto run = [&] {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RR_PRINT_RESOURCE_PATH"), QStringLiteral("1"));
        probe.setProcessEnvironment(env);
        probe.start(copy, {QStringLiteral("--gtest_filter=QIAnyUtil.InstalledProgramFindsTheDataFolder")});
        EXPECT_TRUE(probe.waitForFinished(30000));
        const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (const QString& line : lines)
            if (line.startsWith(QLatin1Char('/')))
                return line;
        return QString();
    };
    EXPECT_EQ(run(), root + QStringLiteral("/share/chatreviver/Resources"));
    // A sibling folder, as in the build tree, wins.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Resources")));
    EXPECT_EQ(run(), root + QStringLiteral("/Resources"));
}

TEST(QIAnyUtil, SizeText)
{
    const struct {
        unsigned long long n;
        const char* text;
    } cases[] = {{0, "0.00B"},
                 {1024, "1024.00B"},
                 {1025, "1.00KB"},
                 {1048576, "1024.00KB"},
                 {1048577, "1.00MB"},
                 {1073741824, "1024.00MB"},
                 {1073741825, "1.00GB"},
                 {18446744073709551615ull, "17179869184.00GB"}};
    for (const auto& c : cases)
        EXPECT_EQ(QIAnyUtil::size2String(c.n).toStdString(), c.text) << c.n;
}

// The dialogs start in Documents only when it is a folder; otherwise in the
// home folder (a missing folder would become the dialog's file name).
TEST(QIAnyUtil, DialogsStartInDocumentsElseHome)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const struct {
        const char* what;
        int documents;  // 0 none, 1 a folder, 2 a file of that name
        bool expectDocuments;
    } cases[] = {{"no Documents", 0, false}, {"a Documents folder", 1, true}, {"a file named Documents", 2, false}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // No user-dirs file: Documents is <home>/Documents.
        qputenv("HOME", dir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/.config")).toLocal8Bit());
        const QString documents = dir.path() + QStringLiteral("/Documents");
        if (c.documents == 1) {
            ASSERT_TRUE(QDir().mkpath(documents));
        }
        if (c.documents == 2) {
            QFile file(documents);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(QIAnyUtil::getDialogStartPath(), c.expectDocuments ? documents : dir.path()) << c.what;
    }
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
}
