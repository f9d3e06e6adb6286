/*
 * Keeps the records, their tick counters and the current page number in step with the bubbles on
 * screen. A change goes to the record list first or straight to the bubble column when it falls on
 * the current page, then to the counters and the page controls. RedrawByData brings the page
 * number into range and must run before RedrawItem, which fills the column from that number
 * unchecked. Ticks clicked on a bubble come back through OnCheckItemChange, which turns the place
 * in the column into a record position.
 */
#include "src/flow/QPagedFlowViewerWidget.h"

#include "src/common/QIAnyUtil.h"
#include "src/common/ScrollBar.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <initializer_list>

QPagedFlowViewerWidget::QPagedFlowViewerWidget(QWidget* parent) : QWidget(parent)
{
    // A FlowItem pointer travels in the checkItemChange signal; registering the type lets that
    // signal also pass through a queued connection.
    qRegisterMetaType<FlowItem*>();
    // Creates the child widgets, so it must come before InitControls and the connects, which use
    // them.
    setupUi(this);
    InitControls();
    connect(m_flowView, &QFlowViewerWidget::checkItemChange, this,
            &QPagedFlowViewerWidget::OnCheckItemChange);
    connect(m_btnPrev, &QPushButton::clicked, this, &QPagedFlowViewerWidget::OnClickBtnPrev);
    connect(m_btnNext, &QPushButton::clicked, this, &QPagedFlowViewerWidget::OnClickBtnNext);
    connect(m_btnGo, &QPushButton::clicked, this, &QPagedFlowViewerWidget::OnClickBtnGo);
    // Bound to clicked, which Qt emits for a user's click but not for setCheckState; so
    // RefreshCheckBox can update the box without setting off SetCheckAll.
    connect(m_check, &QCheckBox::clicked, this, &QPagedFlowViewerWidget::OnClickCheck);
    // A page number typed in the field goes there with Enter as with GO.
    connect(m_edit, &QLineEdit::returnPressed, this, &QPagedFlowViewerWidget::OnClickBtnGo);
    m_check->hide();
    m_btnPrev->hide();
    m_label->hide();
    m_btnNext->hide();
    m_edit->hide();
    m_btnGo->hide();
}

QPagedFlowViewerWidget::~QPagedFlowViewerWidget() = default;

void QPagedFlowViewerWidget::InitControls()
{
    m_check->hide();
    setStyleSheet(QStringLiteral("QScrollArea {background : #ffffff} "));
    m_scrollArea->setFrameStyle(0);
    // Created without a parent because the scroll area takes ownership in setVerticalScrollBar and
    // deletes the bar it had before. A pointer to the bar fetched earlier would dangle after this.
    auto* bar = new ScrollBar(nullptr);
    bar->setImageBackground(QIAnyUtil::getResourcePath() + QStringLiteral("/image/1_3_1_13.png"));
    bar->setImageTop(QIAnyUtil::getResourcePath() + QStringLiteral("/image/bar_scroll.png"));
    m_scrollArea->setVerticalScrollBar(bar);
    m_scrollArea->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical {width: 12px;}"));
}

bool QPagedFlowViewerWidget::OnCurrentPage(int pos) const
{
    // Integer division gives the zero-based page: position 19,999 is on page 0 and position 20,000
    // on page 1.
    return pos / kPageSize == m_page;
}

void QPagedFlowViewerWidget::ShowRecord(int pos, int stackIndex)
{
    // The bubble gets the record's own address as its data, so the record must outlive the
    // bubble's use of it. The column takes type before text, the reverse of this class's AddItem.
    FlowItem* item = m_items[pos].get();
    m_flowView->AddItem(item->type.c_str(), item->text.c_str(), item->dateTime.c_str(),
                        item->incoming, item->check, item, stackIndex);
}

void QPagedFlowViewerWidget::RefreshCheckBox()
{
    // GetRef returns the numbers of Qt::CheckState, so the cast is direct. The box is touched only
    // when its state differs.
    const auto state = Qt::CheckState(GetRef());
    if (m_check->checkState() != state)
        m_check->setCheckState(state);
}

int QPagedFlowViewerWidget::AddItem(const char* text, const char* type, const char* dateTime,
                                    bool incoming, bool check, void* data, int index)
{
    // An invalid index means append. With an index, the record now there and those after it move
    // up by one position.
    const bool insert = IsValid(index);
    const int pos = insert ? index : GetItemCount();
    auto item = std::make_unique<FlowItem>();
    item->incoming = incoming;
    item->text = text ? text : "";
    item->dateTime = dateTime ? dateTime : "";
    item->type = type ? type : "";
    item->check = check;
    item->data = data;
    // The vector moves only the owning pointers, so records already shown keep their addresses
    // when it grows or shifts.
    m_items.insert(m_items.begin() + pos, std::move(item));
    if (OnCurrentPage(pos)) {
        // A record appended past the current page gets no bubble: with page 0 full, record 20,000
        // is only stored, and RedrawByData below makes the page controls appear.
        if (!insert) {
            if (m_flowView->GetItemCount() < kPageSize)
                ShowRecord(pos, -1);
        } else {
            // A full page gives up its last bubble first, so that the insertion leaves it at
            // 20,000 again.
            if (m_flowView->GetItemCount() >= kPageSize)
                m_flowView->DeleteItem(-1);
            ShowRecord(pos, pos % kPageSize);
        }
    }
    InitRef(m_items[pos]->check);
    RefreshCheckBox();
    emit checkItemAdd(check);
    RedrawByData();
    return pos;
}

void QPagedFlowViewerWidget::DeleteItem(int index)
{
    // On an empty list the fallback position is -1, which the next test catches; nothing is then
    // counted or signalled.
    const int pos = IsValid(index) ? index : GetItemCount() - 1;
    if (!IsValid(pos))
        return;
    // Copied because the record is destroyed before checkItemDel reports its tick.
    bool tick = m_items[pos]->check;
    DelRef(tick);
    RefreshCheckBox();
    m_items.erase(m_items.begin() + pos);
    if (OnCurrentPage(pos)) {
        m_flowView->DeleteItem(pos % kPageSize);
        // The bubble count has already dropped, so this is the position of the record that moved
        // up from the next page. Deleting from a full page 0 leaves 19,999 bubbles, and record
        // 19,999 fills the free place at the end.
        const int next = m_page * kPageSize + m_flowView->GetItemCount();
        if (IsValid(next))
            ShowRecord(next, -1);
    }
    emit checkItemDel(tick);
    RedrawByData();
}

void QPagedFlowViewerWidget::ClearItems()
{
    ResetRef();
    // Bubbles go before the records because they carry pointers to them.
    m_flowView->ClearItems();
    m_items.clear();
    emit checkItemClear();
    RedrawByData();
}

void QPagedFlowViewerWidget::Reset()
{
    m_check->setCheckState(Qt::Unchecked);
    ClearItems();
}

int QPagedFlowViewerWidget::GetPageCount() const
{
    // Rounds up, so a part-filled page counts: 45,000 records give 3 pages, and none give 0.
    return (GetItemCount() + kPageSize - 1) / kPageSize;
}

FlowItem* QPagedFlowViewerWidget::GetItem(int index) const
{
    return IsValid(index) ? m_items[index].get() : nullptr;
}

std::string QPagedFlowViewerWidget::GetItemText(int index) const
{
    return IsValid(index) ? m_items[index]->text : std::string();
}

void QPagedFlowViewerWidget::SetItemText(int index, const char* text)
{
    if (IsValid(index) && text)
        m_items[index]->text = text;
}

std::string QPagedFlowViewerWidget::GetItemDateTime(int index) const
{
    return IsValid(index) ? m_items[index]->dateTime : std::string();
}

void QPagedFlowViewerWidget::SetItemDateTime(int index, const char* dateTime)
{
    if (IsValid(index) && dateTime)
        m_items[index]->dateTime = dateTime;
}

void* QPagedFlowViewerWidget::GetItemData(int index) const
{
    return IsValid(index) ? m_items[index]->data : nullptr;
}

void QPagedFlowViewerWidget::SetItemData(int index, void* data)
{
    if (IsValid(index))
        m_items[index]->data = data;
}

bool QPagedFlowViewerWidget::GetItemIncoming(int index) const
{
    return IsValid(index) && m_items[index]->incoming;
}

void QPagedFlowViewerWidget::SetItemIncoming(int index, bool incoming)
{
    if (IsValid(index))
        m_items[index]->incoming = incoming;
}

bool QPagedFlowViewerWidget::GetItemCheck(int index) const
{
    return IsValid(index) && m_items[index]->check;
}

void QPagedFlowViewerWidget::SetItemCheck(int index, bool check)
{
    FlowItem* item = GetItem(index);
    // Only a real change moves the counters and is signalled; setting the same value again has no
    // effect on either.
    const bool changed = item && item->check != check;
    if (item)
        item->check = check;
    if (changed)
        MoveRef(check);
    RefreshCheckBox();
    if (changed)
        emit checkItemChange(item, check);
}

Qt::CheckState QPagedFlowViewerWidget::GetCheckAll() const
{
    return m_check->checkState();
}

void QPagedFlowViewerWidget::SetCheckAll(Qt::CheckState state)
{
    m_check->setCheckState(state);
    const bool showing = m_flowView->GetItemCount() > 0;
    ResetRef();
    // A partial state counts as ticked, so passing it ticks every record.
    const bool tick = state != Qt::Unchecked;
    for (int n = 0; n < GetItemCount(); ++n) {
        m_items[n]->check = tick;
        // The counters are rebuilt from zero here. The record is set before its bubble, so if the
        // column reports the change back, SetItemCheck finds nothing to change and does not count
        // it twice.
        InitRef(m_items[n]->check);
        if (showing && OnCurrentPage(n))
            m_flowView->SetItemCheck(n % kPageSize, tick);
    }
    emit checkItemCheckall(state);
}

void QPagedFlowViewerWidget::ChangePage(int page)
{
    // Takes a zero-based page and stores it as given; RedrawByData then limits it to the pages
    // that exist.
    m_page = page;
    RedrawByData();
    RedrawItem();
}

void QPagedFlowViewerWidget::RedrawByData()
{
    const int pages = GetPageCount();
    // The upper limit comes first: with no records it yields -1, which the next test lifts to 0.
    if (m_page >= pages)
        m_page = pages - 1;
    if (m_page < 1)
        m_page = 0;
    const QString edit = QString::number(m_page + 1);
    const QString label = QStringLiteral("%1/%2").arg(m_page + 1).arg(pages);
    // Every added message comes here: the texts are written only when they
    // change.
    if (m_edit->text() != edit)
        m_edit->setText(edit);
    if (m_label->text() != label)
        m_label->setText(label);
    RefreshPageControls(pages);
}

void QPagedFlowViewerWidget::RefreshPageControls(int pages)
{
    const bool paged = pages > 1;
    for (QWidget* control : std::initializer_list<QWidget*>{m_btnPrev, m_label, m_btnNext, m_edit, m_btnGo}) {
        // isHidden tells whether the control itself was hidden, whereas isVisible would also be
        // false while the pane is not on screen yet.
        if (control->isHidden() == paged)
            control->setVisible(paged);
    }
    m_btnPrev->setEnabled(m_page > 0);
    m_btnNext->setEnabled(m_page < pages - 1);
}

void QPagedFlowViewerWidget::RedrawItem()
{
    const int start = m_page * kPageSize;
    // The last page may be short: with 45,000 records, page 2 runs from 40,000 up to but not
    // including 45,000.
    const int end = std::min(start + kPageSize, GetItemCount());
    m_flowView->ClearItems();
    for (int pos = start; pos < end; ++pos)
        ShowRecord(pos, -1);
    m_scrollArea->verticalScrollBar()->setValue(0);
}

void QPagedFlowViewerWidget::ResetRef()
{
    m_checked = 0;
    m_unchecked = 0;
}

void QPagedFlowViewerWidget::InitRef(bool& check)
{
    if (check)
        ++m_checked;
    else
        ++m_unchecked;
}

void QPagedFlowViewerWidget::DelRef(bool& check)
{
    // The counters are unsigned, so the test against zero keeps them from wrapping to a huge
    // value.
    unsigned long long& counter = check ? m_checked : m_unchecked;
    if (counter > 0)
        --counter;
}

void QPagedFlowViewerWidget::MoveRef(bool& check)
{
    // `check` is the new value, so the record leaves the opposite counter: a fresh tick moves one
    // from unticked to ticked.
    unsigned long long& from = check ? m_unchecked : m_checked;
    unsigned long long& to = check ? m_checked : m_unchecked;
    if (from > 0)
        --from;
    ++to;
}

int QPagedFlowViewerWidget::GetRef()
{
    if (m_unchecked == 0)
        return Qt::Checked;
    if (m_checked == 0)
        return Qt::Unchecked;
    return Qt::PartiallyChecked;
}

void QPagedFlowViewerWidget::OnCheckItemChange(int index, bool check)
{
    // The column counts from the top of its page: bubble 5 on page 2 is record 40,005.
    SetItemCheck(m_page * kPageSize + index, check);
}

void QPagedFlowViewerWidget::OnClickBtnPrev()
{
    if (m_page > 0) {
        --m_page;
        RedrawByData();
        RedrawItem();
    }
}

void QPagedFlowViewerWidget::OnClickBtnNext()
{
    if (m_page < GetPageCount() - 1) {
        ++m_page;
        RedrawByData();
        RedrawItem();
    }
}

void QPagedFlowViewerWidget::OnClickBtnGo()
{
    bool ok = false;
    const int n = m_edit->text().toInt(&ok, 10);
    // Taken as 64 bits: "-2147483648" must not wrap round to the last page.
    const qint64 page = qint64(n) - 1;
    if (!ok || page == m_page)
        return;
    // Zero and negative entries become -1 and end on page 0; 99 with three pages is stored as 98
    // and ends on page 2. RedrawByData does both and rewrites the field.
    m_page = int(std::max<qint64>(page, -1));
    RedrawByData();
    RedrawItem();
}

void QPagedFlowViewerWidget::OnClickCheck()
{
    // Once the box has been partial, Qt steps it from unticked to partial on a click. That step is
    // raised to ticked, so a click ticks all or unticks all.
    if (m_check->checkState() == Qt::PartiallyChecked)
        m_check->setCheckState(Qt::Checked);
    SetCheckAll(m_check->checkState());
}

void QPagedFlowViewerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A one-pixel darker line marks the left edge; the lighter fill starts beside it.
    painter.fillRect(QRect(0, 0, 1, height()), QColor(138, 138, 138));
    painter.fillRect(QRect(1, 0, width() - 1, height()), QColor(233, 233, 233));
}
