/*
 * Serves the engine's records to a table view through m_showItems, which points at either the full
 * list or the deleted list, so the filter needs no third list. refresh() rebuilds both lists
 * inside one model reset and calls collectRows() and then rowsBuilt(), the two steps a derived
 * model can replace. Lookups by row go through visibleItem(), which holds the range check. A click
 * on a tick runs from setData() to flipTick(), whose signal carries the new state.
 */
#include "src/QBaseRecoverModel.h"

#include "src/common/DataTextFont.h"

#include <QBrush>
#include <QColor>

QBaseRecoverModel::QBaseRecoverModel(QObject* parent)
    : QAbstractTableModel(parent), m_showItems(&m_allItems)
{
}

QBaseRecoverModel::~QBaseRecoverModel() = default;

void QBaseRecoverModel::setRecovery(IRecoverBase* recovery)
{
    m_recovery = recovery;
    refresh();
}

void QBaseRecoverModel::refresh()
{
    beginResetModel();
    // Both lists are emptied even when no engine is bound, so no pointer to a former engine's
    // records stays behind.
    m_allItems.clear();
    m_deletedItems.clear();
    if (m_recovery) {
        m_showItems = m_showOnlyDeleted ? &m_deletedItems : &m_allItems;
        collectRows();
        // The deleted list is drawn from m_allItems and not from the engine, so it follows
        // whatever rows collectRows() chose to make.
        for (IDataChunk* item : m_allItems) {
            if (item->deleted)
                m_deletedItems.push_back(item);
        }
        rowsBuilt();
    }
    endResetModel();
}

void QBaseRecoverModel::collectRows()
{
    const unsigned long long count = m_recovery->GetItemCount();
    m_allItems.reserve(static_cast<size_t>(count));
    for (unsigned long long i = 0; i < count; ++i) {
        // Null records are skipped, so a row number can be lower than the record's index in the
        // engine.
        if (IDataChunk* item = m_recovery->GetItem(i))
            m_allItems.push_back(item);
    }
}

void QBaseRecoverModel::rowsBuilt()
{
}

void QBaseRecoverModel::setShowOnlyDeleted(bool only)
{
    if (only == m_showOnlyDeleted)
        return;
    m_showOnlyDeleted = only;
    // refresh() sets this pointer only when an engine is bound; setting it here keeps list and
    // flag in step without one.
    m_showItems = only ? &m_deletedItems : &m_allItems;
    refresh();
}

int QBaseRecoverModel::getItemCount() const
{
    return static_cast<int>(m_showItems->size());
}

int QBaseRecoverModel::rowCount(const QModelIndex& parent) const
{
    if (!m_recovery || parent.isValid())
        return 0;
    return getItemCount();
}

IDataChunk* QBaseRecoverModel::visibleItem(int row) const
{
    if (!m_recovery || row < 0 || row >= getItemCount())
        return nullptr;
    return (*m_showItems)[static_cast<size_t>(row)];
}

bool QBaseRecoverModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    if (!index.isValid())
        return false;
    if (role == Qt::CheckStateRole && index.column() == 0) {
        if (visibleItem(index.row()))
            flipTick(index.row());
    }
    return true;
}

void QBaseRecoverModel::flipTick(int visibleRow)
{
    // The row must be a visible one, since the pointer is used untested; setData() checks that
    // before it calls.
    IDataChunk* item = visibleItem(visibleRow);
    item->checked = !item->checked;
    emit itemCehckChange(item->checked);
}

Qt::ItemFlags QBaseRecoverModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == 0)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QVariant QBaseRecoverModel::commonData(const QModelIndex& index, int role) const
{
    const IDataChunk* item = visibleItem(index.row());
    if (!item)
        return QVariant();
    switch (role) {
    case Qt::CheckStateRole:
        if (index.column() != 0)
            return QVariant();
        return item->checked ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
        if (item->deleted)
            return QBrush(Qt::red);
        return QVariant();
    case Qt::FontRole: {
        // Names and values hold emoji, drawn in colour by this font. Asked
        // for every cell at every paint, so it is made once.
        static const QFont font = DataTextFont::Of();
        return font;
    }
    case Qt::BackgroundRole:
        // Rows 0, 2, 4 ... of the visible list are grey.
        if ((index.row() + 1) % 2 == 1)
            return QBrush(QColor(233, 233, 233, 255));
        return QBrush(Qt::white);
    default:
        return QVariant();
    }
}
