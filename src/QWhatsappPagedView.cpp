#include "src/QWhatsappPagedView.h"

#include "src/flow/FlowLog.h"
#include "src/flow/QPagedFlowViewerWidget.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

QWhatsappPagedView::QWhatsappPagedView(QWidget* parent)
    : QListPagedView(parent), m_whatsappModel(nullptr)
{
    m_recover = &m_whatsappRecover;
    m_whatsappModel.setRecovery(&m_whatsappRecover);
    m_table->setModel(&m_whatsappModel);
    m_table->setColumnWidth(0, 200);
    m_table->setColumnWidth(1, 300);
    m_table->setGridStyle(Qt::NoPen);
    InitControls();
    connect(&m_whatsappModel, &QBaseRecoverModel::itemCehckChange, this,
            &QWhatsappPagedView::OnItemCheckChange);
    connect(m_checkShowOnlyDelete, &QCheckBox::clicked, this,
            &QWhatsappPagedView::OnCheckShowOnlyDeleted);
    connect(m_table, &QTableView::activated, this, &QWhatsappPagedView::OnSelItemChange);
    connect(m_table, &QTableView::clicked, this, &QWhatsappPagedView::OnSelItemChange);
}

QWhatsappPagedView::~QWhatsappPagedView()
{
    // A running scan ends now, while the model, the table and the message
    // view its end report touches still exist; then the message view goes,
    // and the model and the engine follow as members.
    m_whatsappRecover.stop();
    delete m_flowViewer;
    m_flowViewer = nullptr;
    m_table->setModel(nullptr);
}

void QWhatsappPagedView::InitControls()
{
    m_flowViewer = new QPagedFlowViewerWidget(this);
    m_detailsLayout->addWidget(m_flowViewer, 0);
    m_flowViewer->show();
}

void QWhatsappPagedView::clearFlowpage()
{
    if (m_flowViewer)
        m_flowViewer->ClearItems();
}

int QWhatsappPagedView::getItemCounts()
{
    return m_whatsappModel.getItemCount();
}

void QWhatsappPagedView::refreshModel()
{
    m_whatsappModel.refresh();
}

void QWhatsappPagedView::NameChats()
{
    // During a scan and after a reset the rows may point at records the
    // engine has dropped; the next end of scan rebuilds and names them.
    if (IsScanning() || !m_whatsappRecover.IsParsed())
        return;
    m_whatsappModel.nameChats();
}

void QWhatsappPagedView::OnBegin()
{
    m_whatsappModel.refresh();
    QListPagedView::OnBegin();
}

void QWhatsappPagedView::OnEnd()
{
    m_whatsappModel.refresh();
    QListPagedView::OnEnd();
    // The main window shows the page on the scan's refresh request, which
    // comes before this end report: the first chat is shown now that the
    // table holds it.
    QItemSelectionModel* selection = m_table->selectionModel();
    if (isVisible() && selection && !selection->hasSelection())
        OnSelItemChange(m_whatsappModel.index(0, 0));
}

void QWhatsappPagedView::OnReceive(RecoverType type, IDataChunk* chunk, unsigned long long index,
                                   unsigned long long total)
{
    QListPagedView::OnReceive(type, chunk, index, total);
}

void QWhatsappPagedView::OnCheckAllChange(bool checkAll)
{
    QListPagedView::OnCheckAllChange(checkAll);
    m_whatsappModel.refresh();
}

void QWhatsappPagedView::OnCheckShowOnlyDeleted()
{
    m_whatsappModel.setShowOnlyDeleted(m_checkShowOnlyDelete->checkState() == Qt::Checked);
}

void QWhatsappPagedView::OnSelItemChange(const QModelIndex& index)
{
    if (!m_flowViewer)
        return;
    m_flowViewer->ClearItems();
    const CWhatsappChunk* chat = index.isValid() ? m_whatsappModel.getItemData(index.row()) : nullptr;
    if (!chat)
        return;
    for (const CMessageContext& message : chat->messages) {
        qCDebug(lcFlow) << "type = " << message.msgType.c_str() << "   ;";
        m_flowViewer->AddItem(message.showText.c_str(), message.msgType.c_str(),
                              message.datetime.c_str(), message.direction == "Received", true,
                              const_cast<CMessageContext*>(&message), -1);
    }
}

void QWhatsappPagedView::showEvent(QShowEvent* event)
{
    QItemSelectionModel* selection = m_table->selectionModel();
    if (selection && !selection->hasSelection())
        OnSelItemChange(m_whatsappModel.index(0, 0));
    QListPagedView::showEvent(event);
}
