/*
 * Sets up the table, checkable header and scroll bar of a list page and keeps the header's tick in
 * step with the records' ticks. A click on the header runs OnCheckAllChange(), which writes every
 * record and recounts. A single tick runs OnItemCheckChange(), which moves the engine's counters
 * and sets the header from them. The scan's begin and end reports disable and enable the table of
 * an active page.
 */
#include "src/QListPagedView.h"

#include "src/common/QCheckHeaderView.h"
#include "src/common/QIAnyUtil.h"
#include "src/common/ScrollBar.h"

#include <QHeaderView>
#include <QScrollBar>

namespace {

QString Picture(const char* name)
{
    return QIAnyUtil::getResourcePath() + QStringLiteral("/image/") + QLatin1String(name);
}

} // namespace

QListPagedView::QListPagedView(QWidget* parent) : QBasePagedView(parent)
{
    m_header = new QCheckHeaderView(Qt::Horizontal, this);
    setupUi(this);
    m_header->setBackgroundImage(Picture("header/header_bg.png"));
    m_header->setSlipImage(Picture("header/header_slip.png"));
    m_header->setSelBackgroundImage(Picture("header/header_select_bg.png"));
    m_header->setOrderFlagsImage(Picture("header/order_flag_up.png"));

    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->setAlternatingRowColors(true);
    // The table takes ownership of the header here, so the page must not delete it.
    m_table->setHorizontalHeader(m_header);
    m_header->setStretchLastSection(true);

    // Created without a parent because setVerticalScrollBar() hands it to the table.
    auto* bar = new ScrollBar(nullptr);
    bar->setImageBackground(Picture("1_3_1_13.png"));
    bar->setImageTop(Picture("11111111111.png"));
    m_table->setVerticalScrollBar(bar);
    // The style is set after the bar is installed; earlier, this call would reach the default bar
    // that is being replaced.
    m_table->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:vertical {width: 12px;}"));
    m_table->setStyleSheet(
        QStringLiteral("QTableView::item{selection-background-color:rgb(174,176,164)}"));

    // The box stays hidden until SetHasDeletedItems(true) shows it.
    m_checkShowOnlyDelete->hide();
    connect(m_header, &QCheckHeaderView::checkChange, this, &QListPagedView::OnCheckAllChange);
}

QListPagedView::~QListPagedView()
{
    // The table took the header as its child and deletes it with itself.
    m_header = nullptr;
}

void QListPagedView::Reset(const char* path)
{
    QBasePagedView::Reset(path);
}

void QListPagedView::SetHasDeletedItems(bool has)
{
    m_hasDeletedItems = has;
    m_checkShowOnlyDelete->setVisible(has);
}

void QListPagedView::OnBegin()
{
    if (!m_active)
        return;
    QBasePagedView::OnBegin();
    // The engine was reset: every record of the new scan arrives unticked,
    // and the box says so (a tick left from the last source would make the
    // first click untick nothing).
    m_header->setCheckState(Qt::Unchecked);
    // Disabled rows cannot be ticked while the scan is still delivering records.
    m_table->setEnabled(false);
}

void QListPagedView::OnEnd()
{
    QBasePagedView::OnEnd();
    if (m_active)
        m_table->setEnabled(true);
}

void QListPagedView::OnCheckAllChange(bool checkAll)
{
    if (!m_recover)
        return;
    // The counters start afresh and receive every record's new tick, so the result does not depend
    // on what was ticked before. The walk covers the engine's records and not the table's rows, so
    // merged and filtered-out records change too.
    m_recover->ResetRef();
    const unsigned long long count = m_recover->GetItemCount();
    for (unsigned long long i = 0; i < count; ++i) {
        IDataChunk* item = m_recover->GetItem(i);
        if (!item)
            continue;
        item->checked = checkAll;
        m_recover->InitRef(item->checked);
    }
}

void QListPagedView::OnItemCheckChange(bool check)
{
    if (!m_recover)
        return;
    // The counters move before GetRef() is read, so the header includes this change. A row merged
    // from three records can bring three calls, and the last one leaves the final state.
    m_recover->MoveRef(check);
    switch (m_recover->GetRef()) {
    case 3:
        m_header->setCheckState(Qt::PartiallyChecked);
        break;
    case 2:
        m_header->setCheckState(Qt::Checked);
        break;
    default:
        m_header->setCheckState(Qt::Unchecked);
        break;
    }
}
