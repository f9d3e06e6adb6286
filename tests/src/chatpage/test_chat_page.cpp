// The chat page: a scan of a real chat store (flat and two-level backups)
// fills the table; clicking or activating a chat fills the message pane in
// the engine's order, every message ticked and received ones incoming;
// showing the page with nothing selected shows the first chat.
#include "src/QWhatsappPagedView.h"
#include "src/common/QCheckHeaderView.h"
#include "src/common/QIAnyUtil.h"
#include "src/flow/QFlowViewerWidget.h"
#include "src/flow/QFlowWidget.h"
#include "src/flow/QPagedFlowViewerWidget.h"
#include "tests/fixture/BackupFixture.h"
#include "tests/src/views/ViewsTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTableView>
#include <QTest>

#include <memory>

using fixture::BackupFixture;
using fixture::Database;
using fixture::Message;
using viewstest::App;
using viewstest::ServeUntil;

namespace {

const char* const kAlice = "8613800000001@s.whatsapp.net";
const char* const kBob = "8613800000002@s.whatsapp.net";

class ChatPageTest : public ::testing::TestWithParam<fixture::Layout> {
protected:
    ChatPageTest() : backup(GetParam())
    {
        App();
        backup.addChatSession(kAlice, "Alice");
        backup.addMessage(Message::Received(kAlice, "hello", 1420113600));
        backup.addMessage(Message::Sent(kAlice, "hi there", 1420113700));
        Message photo = Message::Received(kAlice, std::nullopt, 1420113800);
        photo.messageType = 1;
        const int64_t pk = backup.addMessage(photo);
        backup.addMediaItem(pk, "Media/Alice/IMG_1.jpg");
        backup.addMediaFile("Media/Alice/IMG_1.jpg", "\xff\xd8 not much of a jpeg");
        backup.addChatSession(kBob, "Bob");
        backup.addMessage(Message::Sent(kBob, "only one", 1420113900));
        backup.close();
        QIAnyUtil::s_BackupPath = QString::fromStdString(backup.folderWithSlash());
    }
    ~ChatPageTest() override { QIAnyUtil::s_BackupPath.clear(); }

    void Scan(QWhatsappPagedView& page)
    {
        page.Reset(backup.pathOf(Database::ChatStore).c_str());
        page.Refresh();
        ASSERT_TRUE(ServeUntil([&] { return !page.IsScanning(); }));
    }

    int RowOf(QWhatsappPagedView& page, const char* name)
    {
        for (int r = 0; r < page.getItemCounts(); ++r) {
            if (page.model().getItemData(r)->name == name)
                return r;
        }
        return -1;
    }

    BackupFixture backup;
};

} // namespace

TEST_P(ChatPageTest, ClickingAChatFillsThePaneInOrder)
{
    QWhatsappPagedView page;
    EXPECT_EQ(page.getItemCounts(), 0);
    Scan(page);
    ASSERT_EQ(page.getItemCounts(), 2);
    const int alice = RowOf(page, "Alice");
    ASSERT_GE(alice, 0);
    page.show();
    QCoreApplication::processEvents();

    QPagedFlowViewerWidget* pane = page.flowViewer();
    for (int round = 0; round < 2; ++round) {
        const QModelIndex index = page.model().index(alice, 1);
        const QRect cell = page.m_table->visualRect(index);
        QTest::mouseClick(page.m_table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        ASSERT_EQ(pane->GetItemCount(), 3);
        EXPECT_EQ(pane->GetItemText(0), "hello");
        EXPECT_TRUE(pane->GetItemIncoming(0));
        EXPECT_EQ(pane->GetItemText(1), "hi there");
        EXPECT_FALSE(pane->GetItemIncoming(1));
        EXPECT_EQ(pane->GetItem(2)->type, "1");
        EXPECT_EQ(pane->GetItemText(2), "Media/Alice/IMG_1.jpg");
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(pane->GetItemCheck(i));
        EXPECT_EQ(pane->GetRef(), 2);
        const auto* chat = page.model().getItemData(alice);
        EXPECT_EQ(pane->GetItemData(0), &chat->messages.front());
    }
    // The photo's bubble found its file in the backup.
    QFlowWidget* photo = pane->m_flowView->GetItem(2);
    EXPECT_FALSE(photo->mediaMissing());
    EXPECT_EQ(photo->kind(), 1);

    // Activation fills it as a click does.
    const int bob = RowOf(page, "Bob");
    emit page.m_table->activated(page.model().index(bob, 0));
    ASSERT_EQ(pane->GetItemCount(), 1);
    EXPECT_EQ(pane->GetItemText(0), "only one");
    // Moving the current row alone leaves the pane as it is.
    page.m_table->setCurrentIndex(page.model().index(alice, 0));
    EXPECT_EQ(pane->GetItemCount(), 1);

    page.clearFlowpage();
    EXPECT_EQ(pane->GetItemCount(), 0);
}

TEST_P(ChatPageTest, ShowingThePageShowsTheFirstChatAndCarvedMessagesAreOutgoing)
{
    QWhatsappPagedView page;
    page.hide();
    Scan(page);
    ASSERT_EQ(page.getItemCounts(), 2);
    auto* first = page.model().getItemData(0);
    first->messages.front().direction.clear();  // as a carved message has it
    page.show();
    QPagedFlowViewerWidget* pane = page.flowViewer();
    ASSERT_EQ(pane->GetItemCount(), int(first->messages.size()));
    EXPECT_FALSE(pane->GetItemIncoming(0));
    EXPECT_FALSE(page.m_table->selectionModel()->hasSelection());

    // The header's tick leaves the pane as it is.
    const int shown = pane->GetItemCount();
    page.header()->findChild<QCheckBox*>()->click();
    EXPECT_EQ(pane->GetItemCount(), shown);
    EXPECT_TRUE(page.model().getItemData(1)->checked);

    // With no chats the view is only emptied.
    page.hide();
    page.Reset("");
    page.refreshModel();
    EXPECT_EQ(page.getItemCounts(), 0);
    page.show();
    EXPECT_EQ(pane->GetItemCount(), 0);
}

TEST_P(ChatPageTest, APageShownDuringItsScanShowsTheFirstChatAtTheEnd)
{
    // The main window shows the page on the scan's refresh request, before
    // the end report fills the table.
    QWhatsappPagedView page;
    page.show();
    Scan(page);
    ASSERT_EQ(page.getItemCounts(), 2);
    EXPECT_EQ(page.flowViewer()->GetItemCount(), int(page.model().getItemData(0)->messages.size()));
}

// A page destroyed while its scan runs takes the scan's last reports while
// its model still exists.
TEST_P(ChatPageTest, APageDestroyedDuringItsScanEndsTheScanFirst)
{
    backup.exec(Database::ChatStore,
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000)"
                " INSERT INTO ZWAMESSAGE (Z_ENT, Z_OPT, ZISFROMME, ZMESSAGESTATUS, ZMESSAGETYPE, ZSORT,"
                " ZSENTDATE, ZMESSAGEDATE, ZFROMJID, ZPUSHNAME, ZSTANZAID, ZTEXT, ZTOJID)"
                " SELECT Z_ENT, Z_OPT, ZISFROMME, ZMESSAGESTATUS, 0, ZSORT, ZSENTDATE, ZMESSAGEDATE + i,"
                " ZFROMJID, ZPUSHNAME, ZSTANZAID || '-' || i, 'more ' || i, ZTOJID"
                " FROM ZWAMESSAGE, n WHERE ZTEXT = 'hello';");
    backup.close();
    auto page = std::make_unique<QWhatsappPagedView>();
    bool modelGone = false;
    int endsAfterModel = 0;
    int ends = 0;
    QObject::connect(&page->model(), &QObject::destroyed, [&] { modelGone = true; });
    QObject::connect(page.get(), &QBasePagedView::CalcCount, [&] {
        ++ends;
        if (modelGone)
            ++endsAfterModel;
    });
    page->Reset(backup.pathOf(Database::ChatStore).c_str());
    page->Refresh();
    ASSERT_TRUE(page->IsScanning());
    page.reset();
    EXPECT_TRUE(modelGone);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endsAfterModel, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ChatPageTest,
                         ::testing::Values(fixture::Layout::Flat, fixture::Layout::TwoLevel));
