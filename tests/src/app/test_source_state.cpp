// The main window's rules that need no window: the texts it builds, where
// the window is placed, where a backup's databases are, and the guard that
// holds device events back while a source switches.
#include "src/SourceState.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

namespace {

TEST(MainTexts, DeviceLabel)
{
    struct Case {
        const char* name;
        const char* type;
        const char* phone;
        const char* expected;
    };
    const Case cases[] = {
        {"Ann", "iPhone 5", "4915112345678", "Name: Ann's iPhone 5   WhatsAppID:4915112345678@s.whatsapp.net"},
        {"Ann", "iPhone 5", "", "Name: Ann's iPhone 5"},
        {"", "iPhone 5", "", "Name: unknow's iPhone 5"},
        {"Zoë <b>", "iPad", "", "Name: Zoë <b>'s iPad"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainTexts::DeviceLabel(c.name, c.type, c.phone), QString::fromUtf8(c.expected))
            << c.name << "/" << c.phone;
}

TEST(MainTexts, BackupEntry)
{
    EXPECT_EQ(MainTexts::BackupEntry("Ann", QStringLiteral("iPhone 5"), "2026-01-02 03:04:05"),
              QStringLiteral("Ann's iPhone 5   2026-01-02 03:04:05"));
    // A backup without a device name still gets its entry.
    EXPECT_EQ(MainTexts::BackupEntry("", QStringLiteral("Unable to identify the device!"), ""),
              QStringLiteral("'s Unable to identify the device!   "));
}

TEST(MainWindowPlacement, CentredFiftyPixelsAboveTheMiddle)
{
    EXPECT_EQ(MainWindowPlacement(QSize(1440, 900), QSize(1000, 650)), QPoint(220, 75));
    EXPECT_EQ(MainWindowPlacement(QSize(1440, 700), QSize(1000, 650)), QPoint(220, -25));
    // Signed division truncates toward zero.
    EXPECT_EQ(MainWindowPlacement(QSize(999, 649), QSize(1000, 650)), QPoint(0, -50));
}

TEST(BackupDatabases, FlatTwoLevelAndMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString() + "/";
    const std::string book = BackupDatabases::kAddressBook;
    // Missing: the flat path, which the page then fails to open.
    EXPECT_EQ(BackupDatabases::PathIn(folder, BackupDatabases::kAddressBook), folder + book);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("31")));
    QFile two(dir.path() + "/31/" + QString::fromStdString(book));
    ASSERT_TRUE(two.open(QIODevice::WriteOnly));
    two.close();
    EXPECT_EQ(BackupDatabases::PathIn(folder, BackupDatabases::kAddressBook), folder + "31/" + book);
    // Without the trailing "/" (a device backup's folder) the same file.
    EXPECT_EQ(BackupDatabases::PathIn(dir.path().toStdString(), BackupDatabases::kAddressBook),
              folder + "31/" + book);
    QFile flat(dir.path() + "/" + QString::fromStdString(book));
    ASSERT_TRUE(flat.open(QIODevice::WriteOnly));
    flat.close();
    EXPECT_EQ(BackupDatabases::PathIn(folder, BackupDatabases::kAddressBook), folder + book);

    // The chat page's database: the app domain's store, missing here, then
    // the app-group container's.
    const std::string group = "7c7fba66680ef796b916b067077cc246adacf01d";
    EXPECT_EQ(BackupDatabases::ChatStoreIn(folder), folder + "1b6b187a1b60b9ae8b720c79e2c67f472bab09c0");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("7c")));
    QFile groupStore(dir.path() + "/7c/" + QString::fromStdString(group));
    ASSERT_TRUE(groupStore.open(QIODevice::WriteOnly));
    groupStore.close();
    EXPECT_EQ(BackupDatabases::ChatStoreIn(dir.path().toStdString()), folder + "7c/" + group);
}

TEST(SourceState, DeviceEventsWaitForTheSwitch)
{
    CSourceState state;
    std::vector<int> replayed;
    std::vector<bool> switching;
    state.m_replayDeviceEvent = [&](tagDeviceState s, void*) { replayed.push_back(s); };
    state.m_onSwitching = [&](bool on) { switching.push_back(on); };
    EXPECT_FALSE(state.IsSwitching());
    {
        CSourceState::SwitchScope outer(state);
        EXPECT_TRUE(state.IsSwitching());
        state.DeferDeviceEvent(DIS_CONNECT, nullptr);
        {
            // A nested switch (a pick made inside the first) neither ends
            // the guard nor replays anything.
            CSourceState::SwitchScope inner(state);
            state.DeferDeviceEvent(CONNECT, nullptr);
        }
        EXPECT_TRUE(state.IsSwitching());
        EXPECT_TRUE(replayed.empty());
    }
    EXPECT_FALSE(state.IsSwitching());
    EXPECT_EQ(replayed, (std::vector<int>{DIS_CONNECT, CONNECT}));
    EXPECT_EQ(switching, (std::vector<bool>{true, false}));
}

TEST(SourceState, AReplayedEventThatSwitchesHoldsBackTheRest)
{
    CSourceState state;
    std::vector<int> replayed;
    std::vector<bool> switchingWhenReplayed;
    size_t replayedDuringSecondSwitch = 0;
    state.m_replayDeviceEvent = [&](tagDeviceState s, void*) {
        replayed.push_back(s);
        switchingWhenReplayed.push_back(state.IsSwitching());
        if (s == BACKUP_OVER) {
            CSourceState::SwitchScope again(state);
            replayedDuringSecondSwitch = replayed.size();
        }
    };
    {
        CSourceState::SwitchScope scope(state);
        state.DeferDeviceEvent(BACKUP_OVER, nullptr);
        state.DeferDeviceEvent(DIS_CONNECT, nullptr);
    }
    EXPECT_EQ(replayed, (std::vector<int>{BACKUP_OVER, DIS_CONNECT}));
    // The unplug waited for the switch that the backup's end began.
    EXPECT_EQ(replayedDuringSecondSwitch, 1u);
    EXPECT_EQ(switchingWhenReplayed, (std::vector<bool>{false, false}));
}

} // namespace
