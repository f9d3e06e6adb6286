#include "src/util/WhatsAppFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

using WhatsAppFiles::Container;

namespace {

const std::string kOld = "1b6b187a1b60b9ae8b720c79e2c67f472bab09c0";
const std::string kGroup = "7c7fba66680ef796b916b067077cc246adacf01d";

// A file (or, for a name ending in "/", a folder) under the folder.
void Make(const QString& folder, const std::string& relative)
{
    const QString path = folder + QLatin1Char('/') + QString::fromStdString(relative);
    if (relative.back() == '/') {
        ASSERT_TRUE(QDir().mkpath(path));
        return;
    }
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

// The app domain's store whenever the backup holds it, flat or two-level;
// else the app group's; else none, and the scan is given the app domain's
// flat path.
TEST(WhatsAppFiles, ChatStoreOfEachLayout)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::string found; // relative to the folder; "" for none
        Container container;
    };
    const Case cases[] = {
        {"none", {}, "", Container::AppDomain},
        {"app domain, flat", {kOld}, kOld, Container::AppDomain},
        {"app domain, two-level", {"1b/" + kOld}, "1b/" + kOld, Container::AppDomain},
        {"app group, flat", {kGroup}, kGroup, Container::AppGroup},
        {"app group, two-level", {"7c/" + kGroup}, "7c/" + kGroup, Container::AppGroup},
        {"both, flat", {kOld, kGroup}, kOld, Container::AppDomain},
        {"both, two-level", {"1b/" + kOld, "7c/" + kGroup}, "1b/" + kOld, Container::AppDomain},
        {"app group, app domain a folder", {kOld + "/", "7c/" + kGroup}, "7c/" + kGroup, Container::AppGroup},
        {"app group a folder", {kGroup + "/", "7c/" + kGroup + "/"}, "", Container::AppDomain},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const std::string& file : c.files)
            Make(dir.path(), file);
        const std::string folder = dir.path().toStdString();
        for (const std::string& given : {folder, folder + "/"}) {
            const WhatsAppFiles::ChatStore store = WhatsAppFiles::FindChatStore(given);
            EXPECT_EQ(store.path, c.found.empty() ? "" : folder + "/" + c.found) << c.what;
            EXPECT_EQ(store.container, c.container) << c.what;
            EXPECT_EQ(WhatsAppFiles::ChatStorePath(given), folder + "/" + (c.found.empty() ? kOld : c.found))
                << c.what;
        }
    }
    EXPECT_EQ(WhatsAppFiles::FindChatStore("").path, "");
}

// Digests by the sha1sum tool of the prefix and the path.
TEST(WhatsAppFiles, MediaNamesOfEachContainer)
{
    struct Case {
        const char* path;
        Container container;
        const char* name;
    };
    const Case cases[] = {
        {"Media/447700900123@s.whatsapp.net/8/f/8f1c0d2e.jpg", Container::AppGroup,
         "d9ae587f8712da1732c8792d003ef88f3546259c"},
        {"Media/447700900123@s.whatsapp.net/8/f/8f1c0d2e.jpg", Container::AppDomain,
         "7450e77ddb2245d37d6f6adfb0b552cca49de88a"},
        {"Media/a.jpg", Container::AppGroup, "429957fdf5eac7f6c5959247b725bc2b9292f9fb"},
        // "//" is reduced pairwise in one pass, the prefix's own "/" included.
        {"Media//a.jpg", Container::AppGroup, "429957fdf5eac7f6c5959247b725bc2b9292f9fb"},
        {"/Media/a.jpg", Container::AppGroup, "429957fdf5eac7f6c5959247b725bc2b9292f9fb"},
        {"Media///a.jpg", Container::AppGroup, "9bc2c962ce534897bbea49deb5eb3ffcb6b0e924"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WhatsAppFiles::MediaName(c.path, c.container), c.name) << c.path;
}
