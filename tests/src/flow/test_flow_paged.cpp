// The paged message view: pages of 20,000, the records beyond the first
// page kept and counted, ticks and their tri-state value, removals and
// insertions on a full page, the check-all box.
#include "src/flow/QFlowViewerWidget.h"
#include "src/flow/QFlowWidget.h"
#include "src/flow/QPagedFlowViewerWidget.h"
#include "tests/src/flow/FlowTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace flowtest;

namespace {

// Each text is the record's own number, so a later check can tell from a bubble's text which
// record it shows. The index -1 appends, and i % 2 makes neighbours differ in the fourth argument.
void Fill(QPagedFlowViewerWidget& pane, int count, bool check)
{
    for (int i = 0; i < count; ++i)
        pane.AddItem(std::to_string(i).c_str(), "0", "01-01-2015 10:00:00", i % 2, check, nullptr, -1);
}

} // namespace

TEST(FlowPaged, EmptyPaneReadsPageOneOfNone)
{
    QPagedFlowViewerWidget pane;
    pane.RedrawByData();
    EXPECT_EQ(pane.m_edit->text(), QStringLiteral("1"));
    // With no records the page count is 0, yet the page number still reads 1 in both the label and
    // the field.
    EXPECT_EQ(pane.m_label->text(), QStringLiteral("1/0"));
    // GetRef() gives 2 as long as no record is unticked, which holds for an empty pane too; one
    // unticked record among ticked ones gives 1.
    EXPECT_EQ(pane.GetRef(), 2);
    EXPECT_FALSE(pane.m_check->isVisibleTo(&pane));
    EXPECT_FALSE(pane.m_btnGo->isVisibleTo(&pane));
    // An index past the end yields a null record and an empty text, so callers can ask without
    // testing the count first.
    EXPECT_EQ(pane.GetItem(0), nullptr);
    EXPECT_EQ(pane.GetItemText(0), "");
}

TEST(FlowPaged, TwentyThousandAndOneMessagesGiveTwoPages)
{
    QPagedFlowViewerWidget pane;
    QSignalSpy added(&pane, &QPagedFlowViewerWidget::checkItemAdd);
    // One record more than a page is the smallest count that needs a second page: 20,000 on the
    // first and 1 on the second.
    Fill(pane, QPagedFlowViewerWidget::kPageSize + 1, true);
    EXPECT_EQ(pane.GetItemCount(), 20001);
    EXPECT_EQ(pane.m_flowView->GetItemCount(), 20000);
    EXPECT_EQ(pane.m_label->text(), QStringLiteral("1/2"));
    EXPECT_EQ(pane.checkedCount(), 20001u);
    // The signal comes once per record, also for the last one, which gets no bubble while page one
    // is shown.
    EXPECT_EQ(added.count(), 20001);
    EXPECT_EQ(pane.GetItemText(20000), "20000");
    // Each shown bubble holds its record as data.
    EXPECT_EQ(pane.m_flowView->GetItemData(0), pane.GetItem(0));
    EXPECT_EQ(pane.m_flowView->GetItem(19999)->GetText(), "19999");

    // A bubble's own tick reaches its record.
    pane.m_flowView->GetItem(0)->SetCheck(false);
    EXPECT_FALSE(pane.GetItemCheck(0));
    // Now 20,000 of 20,001 records are ticked, so the value drops from 2 to 1 and the check-all
    // box follows without a redraw being asked for.
    EXPECT_EQ(pane.GetRef(), 1);
    EXPECT_EQ(pane.m_check->checkState(), Qt::PartiallyChecked);

    // Page two shows the last record alone.
    pane.ChangePage(1);
    EXPECT_EQ(pane.m_flowView->GetItemCount(), 1);
    EXPECT_EQ(pane.m_label->text(), QStringLiteral("2/2"));
    // Pages count from 0, so index 1 is the last of two and index 7 must not lead past it.
    pane.ChangePage(7);
    EXPECT_EQ(pane.GetCurrentPage(), 1);
    // Text that is no number leaves the page alone. The test does this on page two, where a fall
    // back to the first page would show.
    pane.m_edit->setText(QStringLiteral("x"));
    pane.m_btnGo->click();
    EXPECT_EQ(pane.GetCurrentPage(), 1);
    // The field counts pages from 1 while GetCurrentPage() counts from 0, so "1" leads to index 0.
    pane.m_edit->setText(QStringLiteral("1"));
    pane.m_btnGo->click();
    EXPECT_EQ(pane.GetCurrentPage(), 0);
    EXPECT_EQ(pane.m_flowView->GetItemCount(), 20000);
    // Numbers below the first page go to the first one, the least included.
    pane.ChangePage(1);
    // This is the lowest 32-bit integer: taking 1 from it to get a page index would overflow, so
    // the bound has to be applied before the subtraction.
    pane.m_edit->setText(QStringLiteral("-2147483648"));
    pane.m_btnGo->click();
    EXPECT_EQ(pane.GetCurrentPage(), 0);
}

// The page controls show while the records fill more than one page, in a
// row under the scrolling area, and lead from page to page; an emptied pane
// is on page 0 without them.
TEST(FlowPaged, PageControlsShowForMoreThanOnePage)
{
    QPagedFlowViewerWidget pane;
    pane.resize(371, 500);
    pane.show();
    const QList<QWidget*> controls = {pane.m_btnPrev, pane.m_label, pane.m_btnNext, pane.m_edit, pane.m_btnGo};
    // Counting the visible controls, rather than testing one of them, makes a row that is only
    // partly shown fail: the result must be 0 or the size of the list.
    const auto shown = [&] {
        int visible = 0;
        for (QWidget* control : controls)
            visible += control->isVisibleTo(&pane) ? 1 : 0;
        return visible;
    };
    // Exactly 20,000 records still fit one page; the record added next is the one that brings the
    // controls up.
    Fill(pane, QPagedFlowViewerWidget::kPageSize, false);
    EXPECT_EQ(shown(), 0) << "one page";
    pane.AddItem("last", "0", "d", true, false, nullptr, -1);
    EXPECT_EQ(shown(), controls.size()) << "two pages";
    EXPECT_FALSE(pane.m_check->isVisibleTo(&pane));
    // Newly shown controls get their places when the posted layout events run, so the geometry
    // read below would be stale without this.
    QApplication::processEvents();
    const QRect area = pane.m_scrollArea->geometry();
    for (QWidget* control : controls) {
        // Mapping to the pane gives its own coordinates, whatever inner widget a control may sit
        // in.
        const QRect place(control->mapTo(&pane, QPoint(0, 0)), control->size());
        EXPECT_FALSE(place.intersects(area)) << control->objectName().toStdString();
        EXPECT_TRUE(pane.rect().contains(place)) << control->objectName().toStdString();
    }
    EXPECT_FALSE(pane.m_btnPrev->isEnabled());
    EXPECT_TRUE(pane.m_btnNext->isEnabled());

    pane.m_btnNext->click();
    EXPECT_EQ(pane.GetCurrentPage(), 1);
    EXPECT_EQ(pane.m_label->text(), QStringLiteral("2/2"));
    // An assertion that stops the test, because the next line dereferences the bubble at index 0.
    ASSERT_EQ(pane.m_flowView->GetItemCount(), 1);
    EXPECT_EQ(pane.m_flowView->GetItem(0)->GetText(), "last");
    EXPECT_TRUE(pane.m_btnPrev->isEnabled());
    EXPECT_FALSE(pane.m_btnNext->isEnabled());
    pane.m_btnPrev->click();
    EXPECT_EQ(pane.GetCurrentPage(), 0);
    EXPECT_EQ(pane.m_flowView->GetItemCount(), QPagedFlowViewerWidget::kPageSize);

    // A page number and Enter in the field.
    pane.m_edit->setText(QStringLiteral("2"));
    QTest::keyClick(pane.m_edit, Qt::Key_Return);
    EXPECT_EQ(pane.GetCurrentPage(), 1);

    // Clearing happens on page two on purpose: a page index kept at 1 would point past the end of
    // the emptied list.
    pane.ClearItems();
    EXPECT_EQ(pane.GetCurrentPage(), 0);
    EXPECT_EQ(shown(), 0) << "emptied";
    Fill(pane, 3, false);
    EXPECT_EQ(pane.GetCurrentPage(), 0);
    EXPECT_EQ(shown(), 0) << "a new short chat";
}

TEST(FlowPaged, TicksCountsAndCheckAll)
{
    QPagedFlowViewerWidget pane;
    Fill(pane, 3, true);
    EXPECT_EQ(pane.GetRef(), 2);
    // A single unticked record turns the value from 2 to 1; deleting that same record, index 3,
    // brings it back to 2.
    pane.AddItem("x", "0", "d", false, false, nullptr, -1);
    EXPECT_EQ(pane.GetRef(), 1);
    QSignalSpy deleted(&pane, &QPagedFlowViewerWidget::checkItemDel);
    pane.DeleteItem(3);
    EXPECT_EQ(pane.GetRef(), 2);
    ASSERT_EQ(deleted.count(), 1);
    // The signal's first argument is the removed record's tick, false here, which lets a listener
    // correct its own counts.
    EXPECT_FALSE(deleted.at(0).at(0).toBool());

    QSignalSpy changed(&pane, &QPagedFlowViewerWidget::checkItemChange);
    pane.SetItemCheck(0, false);
    // Setting the value a record already has must stay silent, so the two calls give one signal.
    pane.SetItemCheck(0, false);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<FlowItem*>(), pane.GetItem(0));
    EXPECT_EQ(pane.m_check->checkState(), Qt::PartiallyChecked);

    // Setting all has to reach the records, both counts and the bubbles on the page; the checks
    // below look at each of these.
    pane.SetCheckAll(Qt::Unchecked);
    EXPECT_EQ(pane.checkedCount(), 0u);
    EXPECT_EQ(pane.uncheckedCount(), 3u);
    EXPECT_EQ(pane.GetCheckAll(), Qt::Unchecked);
    EXPECT_FALSE(pane.m_flowView->GetItemCheck(1));
    pane.SetCheckAll(Qt::Checked);
    EXPECT_EQ(pane.checkedCount(), 3u);
    EXPECT_EQ(pane.uncheckedCount(), 0u);
    EXPECT_TRUE(pane.m_flowView->GetItem(2)->GetCheck());

    // A click that leaves the box partial ticks everything.
    pane.SetItemCheck(1, false);
    // A tri-state box passes through the partial state when clicked. The state is set and the slot
    // invoked by name here, which stands in for such a click.
    pane.m_check->setCheckState(Qt::PartiallyChecked);
    QMetaObject::invokeMethod(&pane, "OnClickCheck");
    EXPECT_EQ(pane.GetCheckAll(), Qt::Checked);
    EXPECT_TRUE(pane.GetItemCheck(1));

    pane.ClearItems();
    EXPECT_EQ(pane.GetItemCount(), 0);
    EXPECT_EQ(pane.m_flowView->GetItemCount(), 0);
    EXPECT_EQ(pane.checkedCount() + pane.uncheckedCount(), 0u);
    // An invalid index removes the last record.
    pane.AddItem("only", "0", "d", false, false, nullptr, -1);
    pane.DeleteItem(-5);
    EXPECT_EQ(pane.GetItemCount(), 0);
    // The list is already empty, so there is no last record to remove and the call must simply
    // return.
    pane.DeleteItem(-1);

    Fill(pane, 2, true);
    QSignalSpy cleared(&pane, &QPagedFlowViewerWidget::checkItemClear);
    // The records were all ticked, so an unticked box afterwards shows that the reset covers the
    // box as well as the list.
    pane.Reset();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(pane.GetItemCount(), 0);
    EXPECT_EQ(pane.GetCheckAll(), Qt::Unchecked);
}

TEST(FlowPaged, InsertAndDeleteOnAFullPageKeepItFull)
{
    QPagedFlowViewerWidget pane;
    Fill(pane, QPagedFlowViewerWidget::kPageSize + 2, false);
    // The return value is the index the record landed on. Records from 5 on move up one, so
    // "19998" becomes the page's last bubble and "19999" slips to page two.
    EXPECT_EQ(pane.AddItem("inserted", "0", "d", true, false, nullptr, 5), 5);
    EXPECT_EQ(pane.m_flowView->GetItemCount(), 20000);
    EXPECT_EQ(pane.m_flowView->GetItem(5)->GetText(), "inserted");
    EXPECT_EQ(pane.m_flowView->GetItem(19999)->GetText(), "19998");

    // Removing the first record moves the others down one, and the page takes "19999" back from
    // page two to stay at 20,000 bubbles.
    pane.DeleteItem(0);
    EXPECT_EQ(pane.m_flowView->GetItemCount(), 20000);
    EXPECT_EQ(pane.m_flowView->GetItem(0)->GetText(), "1");
    EXPECT_EQ(pane.m_flowView->GetItem(19999)->GetText(), "19999");
    EXPECT_EQ(pane.GetItemCount(), 20002);
    // Column places follow the entries after both changes.
    EXPECT_EQ(pane.m_flowView->GetItem(1)->y(),
              pane.m_flowView->GetItemGeometry(0).bottom() + 14);
}
