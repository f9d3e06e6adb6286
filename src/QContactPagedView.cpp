/*
 * Joins the contact engine, its table model and the detail card into one page. The scan's begin
 * and end reports refresh the model before the base class handles them. Ticks in the table go from
 * the model's signal to OnItemCheckChange(), and a click on a row fills the card through
 * OnSelItemChange().
 */
#include "src/QContactPagedView.h"

#include "src/ContactInfoWidget.h"
#include "src/ViewsLog.h"

#include <QCheckBox>
#include <QHeaderView>

QContactPagedView::QContactPagedView(QWidget* parent) : QListPagedView(parent)
{
    // The base classes reach the engine only through this pointer; their tick handlers do nothing
    // while it is null.
    m_recover = &m_contactRecover;
    m_contactModel.setRecovery(&m_contactRecover);
    m_table->setModel(&m_contactModel);
    // The widths come after setModel() because the header has no columns to size before it.
    m_table->setColumnWidth(0, 198);
    m_table->setColumnWidth(1, 198);
    m_table->setGridStyle(Qt::NoPen);

    m_contactInfo = new ContactInfoWidget(this);
    m_detailsLayout->addWidget(m_contactInfo);

    connect(&m_contactModel, &QBaseRecoverModel::itemCehckChange, this,
            &QContactPagedView::OnItemCheckChange);
    // clicked is sent for the user's clicks and not for setCheckState(), so code can change the
    // box without switching the filter.
    connect(m_checkShowOnlyDelete, &QCheckBox::clicked, this,
            &QContactPagedView::OnCheckShowOnlyDeleted);
    connect(m_table, &QTableView::clicked, this, &QContactPagedView::OnSelItemChange);
}

QContactPagedView::~QContactPagedView()
{
    // A running scan ends now, while the model and the table its end report
    // touches still exist; then the table lets go of the model.
    m_contactRecover.stop();
    m_table->setModel(nullptr);
}

void QContactPagedView::setImageSqlite(std::string path)
{
    m_contactRecover.SetImageSqlite(path);
}

void QContactPagedView::clearInfowidget()
{
    m_contactInfo->clearInfo();
}

int QContactPagedView::getItemCounts()
{
    return m_contactModel.getItemCount();
}

void QContactPagedView::refreshModel()
{
    m_contactModel.refresh();
}

void QContactPagedView::OnBegin()
{
    m_contactModel.refresh();
    QListPagedView::OnBegin();
}

void QContactPagedView::OnEnd()
{
    // The rows must exist before the base class announces the end with CalcCount(), since a
    // receiver may ask getItemCounts() at once.
    m_contactModel.refresh();
    QListPagedView::OnEnd();
}

void QContactPagedView::OnReceive(RecoverType type, IDataChunk* chunk, unsigned long long index,
                                  unsigned long long total)
{
    QListPagedView::OnReceive(type, chunk, index, total);
}

void QContactPagedView::OnCheckAllChange(bool checkAll)
{
    QListPagedView::OnCheckAllChange(checkAll);
    // The base class writes the ticks straight into the records, which the view cannot notice; the
    // model reset makes it read them again.
    m_contactModel.refresh();
}

void QContactPagedView::OnCheckShowOnlyDeleted()
{
    m_contactModel.setShowOnlyDeleted(m_checkShowOnlyDelete->checkState() == Qt::Checked);
}

void QContactPagedView::OnSelItemChange(const QModelIndex& index)
{
    const int row = index.row();
    CContactChunk* contact = m_contactModel.getItemData(row);
    if (!contact)
        return;
    // The value comes from the merged row and not from the contact, whose own number may differ
    // from the last one merged.
    const std::string value = m_contactModel.getItemValue(row);
    m_contactInfo->setPhoto(contact->photo, contact->name, value);
    m_contactInfo->setPhone(value);
    const QList<QString> emails = m_contactModel.getItemEmails(row);
    QString text;
    for (const QString& email : emails)
        text += email + QLatin1Char('\n');
    m_contactInfo->setEmail(emails.isEmpty() ? QStringLiteral("none") : text);
    qCDebug(lcViews) << "contact card:" << emails.size() << "e-mail addresses";
}
