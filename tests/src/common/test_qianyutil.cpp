#include "src/common/QIAnyUtil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
