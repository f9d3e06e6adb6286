#include "tests/src/views/ViewsTestSupport.h"

#include "src/common/QCheckHeaderView.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace viewstest;
using fixture::BackupFixture;
using fixture::Database;
using fixture::Message;

namespace {

class ListPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        for (int chat = 0; chat < 3; ++chat) {
            const std::string jid = "8613800000" + std::to_string(chat) + "@s.whatsapp.net";
            backup.addChatSession(jid, "Partner " + std::to_string(chat));
            for (int m = 0; m < 2; ++m)
                backup.addMessage(Message::Received(jid, "hello " + std::to_string(m), 1420113600 + m));
        }
        backup.close();
        store = backup.pathOf(Database::ChatStore);
    }

    void Scan(ChatListPage& page)
    {
        page.Reset(store.c_str());
        page.Refresh();
        ASSERT_TRUE(ServeUntil([&] { return !page.IsScanning(); }));
    }

    BackupFixture backup;
    std::string store;
};

QCheckBox* HeaderBox(QCheckHeaderView* header)
{
    return header->findChild<QCheckBox*>();
}

} // namespace

TEST_F(ListPageTest, AScanDisablesTheTableUntilItsEnd)
{
    ChatListPage page;
    QProgressBar bar;
    QObject receiver;
    page.SetResponseCtrl(&receiver, &bar);
    QSignalSpy ends(&page, &QBasePagedView::CalcCount);
    page.Reset(store.c_str());
    page.Refresh();
    EXPECT_TRUE(page.IsScanning());
    EXPECT_FALSE(page.m_tableEnabledAtBegin);
    EXPECT_EQ(page.m_model.rowCount(), 0);
    ASSERT_TRUE(ServeUntil([&] { return !page.IsScanning(); }));
    EXPECT_TRUE(page.m_table->isEnabled());
    EXPECT_EQ(ends.count(), 1);
    EXPECT_EQ(page.m_model.rowCount(), 3);
    // The range is the engine's total (3 chats); the last report sets index + 1.
    EXPECT_EQ(bar.maximum(), 3);
    EXPECT_EQ(bar.value(), 3);
    // Every record arrived unticked: all on the unticked side.
    EXPECT_EQ(page.m_engine.GetRef(), 1);

    // A parsed engine and an empty path start nothing.
    page.Refresh();
    EXPECT_FALSE(page.IsScanning());
    page.Reset("");
    page.Refresh();
    EXPECT_FALSE(page.IsScanning());
    EXPECT_EQ(ends.count(), 1);
}

TEST_F(ListPageTest, HeaderAndRowTicksKeepTheCountersAndTheBoxInStep)
{
    ChatListPage page;
    Scan(page);
    ASSERT_EQ(page.m_model.rowCount(), 3);
    QCheckBox* box = HeaderBox(page.header());
    ASSERT_NE(box, nullptr);

    // Ticking the header's box ticks every record of the engine.
    box->click();
    EXPECT_EQ(page.m_engine.GetRef(), 2);
    for (unsigned long long i = 0; i < page.m_engine.GetItemCount(); ++i)
        EXPECT_TRUE(page.m_engine.GetItem(i)->checked);
    EXPECT_EQ(page.m_model.data(page.m_model.index(2, 0), Qt::CheckStateRole).toInt(), Qt::Checked);

    // Unticking one row leaves some of each: partial.
    page.m_model.setData(page.m_model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(page.m_engine.GetRef(), 3);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    // Ticking it again: all ticked.
    page.m_model.setData(page.m_model.index(0, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    // Unticking all three one by one: none ticked.
    for (int r = 0; r < 3; ++r)
        page.m_model.setData(page.m_model.index(r, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(page.m_engine.GetRef(), 1);
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    // A click on a partial box ends checked and ticks everything.
    page.m_model.setData(page.m_model.index(1, 0), Qt::Checked, Qt::CheckStateRole);
    ASSERT_EQ(box->checkState(), Qt::PartiallyChecked);
    box->click();
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_EQ(page.m_engine.GetRef(), 2);
    // The show-only-deleted box is never shown.
    page.show();
    EXPECT_FALSE(page.m_checkShowOnlyDelete->isVisible());
}

TEST_F(ListPageTest, ANewScanUnticksTheHeader)
{
    ChatListPage page;
    Scan(page);
    QCheckBox* box = HeaderBox(page.header());
    ASSERT_NE(box, nullptr);
    box->click();
    ASSERT_EQ(box->checkState(), Qt::Checked);
    // A partial box as well: both come back unticked.
    for (Qt::CheckState before : {Qt::Checked, Qt::PartiallyChecked}) {
        page.header()->setCheckState(before);
        Scan(page);
        EXPECT_EQ(box->checkState(), Qt::Unchecked) << before;
        EXPECT_EQ(page.m_engine.GetRef(), 1);
        // The first click ticks every new record.
        box->click();
        EXPECT_EQ(box->checkState(), Qt::Checked);
        EXPECT_EQ(page.m_engine.GetRef(), 2);
    }
}

// Stop ends a running scan and returns only after the end report has
// reached the page: the table is usable again and an export is no longer
// refused as running.
TEST_F(ListPageTest, StopEndsTheScanWithItsEndReport)
{
    ChatListPage page;
    QSignalSpy ends(&page, &QBasePagedView::CalcCount);
    page.Reset(store.c_str());
    page.Refresh();
    ASSERT_TRUE(page.IsScanning());
    page.Stop();
    EXPECT_FALSE(page.IsScanning());
    EXPECT_EQ(ends.count(), 1);
    EXPECT_TRUE(page.m_table->isEnabled());
    // Stopping with no scan running returns at once.
    page.Stop();
    EXPECT_EQ(ends.count(), 1);
}
