#include "src/QContactModel.h"

#include "src/common/QIAnyUtil.h"

#include <QSize>

#include <set>

namespace {

bool IsEmail(const std::string& value)
{
    return value.find('@') != std::string::npos;
}

std::string PersonKey(const CContactChunk& record)
{
    std::string key = record.name;
    key.push_back('\0');
    key += record.recordId;
    return key;
}

} // namespace

QContactModel::QContactModel(QObject* parent) : QBaseRecoverModel(parent)
{
}

int QContactModel::columnCount(const QModelIndex&) const
{
    return 2;
}

void QContactModel::collectRows()
{
    m_rows.clear();
    m_rowIndex.clear();
    if (m_recovery->type() != RECOVER_CONTACTS) {
        QBaseRecoverModel::collectRows();
        for (IDataChunk* item : m_allItems) {
            m_rowIndex.emplace(item, m_rows.size());
            m_rows.push_back(Row{std::string(), {}, {}});
        }
        return;
    }

    // Each record R goes into the first row W, in row order, for which
    // either W's current value equals R's (then R gets a row of its own) or
    // W belongs to the same person (then R is merged into W). The two maps
    // give that first row without walking the rows: the rows holding each
    // current value, and the first row of each person.
    std::unordered_map<std::string, std::set<size_t>> byValue;
    std::unordered_map<std::string, size_t> firstOfPerson;
    auto setValue = [&](size_t row, std::string value) {
        Row& target = m_rows[row];
        auto old = byValue.find(target.value);
        if (old != byValue.end()) {
            old->second.erase(row);
            if (old->second.empty())
                byValue.erase(old);
        }
        target.value = std::move(value);
        byValue[target.value].insert(row);
    };

    const unsigned long long count = m_recovery->GetItemCount();
    for (unsigned long long i = 0; i < count; ++i) {
        auto* record = static_cast<CContactChunk*>(m_recovery->GetItem(i));
        if (!record)
            continue;
        const size_t none = m_rows.size();
        size_t sameValue = none;
        const auto v = byValue.find(record->number);
        if (v != byValue.end())
            sameValue = *v->second.begin();
        const std::string key = PersonKey(*record);
        size_t samePerson = none;
        const auto p = firstOfPerson.find(key);
        if (p != firstOfPerson.end())
            samePerson = p->second;

        if (samePerson < sameValue) {
            Row& row = m_rows[samePerson];
            if (IsEmail(row.value)) {
                row.emails.append(QString::fromStdString(row.value));
                setValue(samePerson, std::string());
            }
            if (IsEmail(record->number))
                row.emails.append(QString::fromStdString(record->number));
            else
                setValue(samePerson, record->number);
            row.members.push_back(record);
            continue;
        }
        const size_t index = m_rows.size();
        m_rows.push_back(Row{record->number, {}, {record}});
        byValue[record->number].insert(index);
        firstOfPerson.emplace(key, index);
        m_rowIndex.emplace(record, index);
        m_allItems.push_back(record);
    }
}

void QContactModel::rowsBuilt()
{
    if (m_recovery->type() != RECOVER_CONTACTS)
        return;
    QIAnyUtil* shared = QIAnyUtil::Instance();
    shared->m_contactNames.reserve(shared->m_contactNames.size() + static_cast<int>(m_rows.size()));
    shared->m_contactValues.reserve(shared->m_contactValues.size() + static_cast<int>(m_rows.size()));
    for (size_t i = 0; i < m_allItems.size(); ++i) {
        shared->m_contactNames.append(
            QString::fromStdString(static_cast<CContactChunk*>(m_allItems[i])->name));
        shared->m_contactValues.append(QString::fromStdString(m_rows[i].value));
    }
}

const QContactModel::Row* QContactModel::rowOf(int visibleRow) const
{
    const IDataChunk* item = visibleItem(visibleRow);
    if (!item)
        return nullptr;
    const auto it = m_rowIndex.find(item);
    return it == m_rowIndex.end() ? nullptr : &m_rows[it->second];
}

void QContactModel::flipTick(IDataChunk* item)
{
    const auto it = m_rowIndex.find(item);
    if (it == m_rowIndex.end() || m_rows[it->second].members.empty()) {
        QBaseRecoverModel::flipTick(item);
        return;
    }
    const bool tick = !item->checked;
    for (CContactChunk* member : m_rows[it->second].members) {
        if (member->checked == tick)
            continue;
        member->checked = tick;
        emit itemCehckChange(tick);
    }
}

CContactChunk* QContactModel::getItemData(int row) const
{
    return static_cast<CContactChunk*>(visibleItem(row));
}

std::string QContactModel::getItemValue(int row) const
{
    const Row* r = rowOf(row);
    return r ? r->value : std::string();
}

QList<QString> QContactModel::getItemEmails(int row) const
{
    const Row* r = rowOf(row);
    return r ? r->emails : QList<QString>();
}

QVariant QContactModel::data(const QModelIndex& index, int role) const
{
    const CContactChunk* record = getItemData(index.row());
    if (!record)
        return QVariant();
    if (role != Qt::DisplayRole)
        return commonData(index, role);
    if (index.column() == 0)
        return QString::fromStdString(record->name);
    if (index.column() == 1)
        return QString::fromStdString(getItemValue(index.row()));
    return QVariant();
}

QVariant QContactModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole) {
        if (section == 0)
            return QStringLiteral("Name");
        if (section == 1)
            return QStringLiteral("Phone Number");
        return QString();
    }
    if (role == Qt::SizeHintRole)
        return QSize(0, 20);
    return QVariant();
}
