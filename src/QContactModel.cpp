/*
 * Builds the contact rows from the engine's per-value records in one pass, finding earlier rows
 * through two maps. collectRows() fills m_rows in step with m_allItems, then rowsBuilt() notes
 * where the deleted rows sit and passes names and values on to QIAnyUtil. Afterwards rowOf() turns
 * a visible row into its merged Row, from which the value, the e-mail list and the tick handling
 * are taken.
 */
#include "src/QContactModel.h"

#include "src/common/QIAnyUtil.h"

#include <QSize>

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace {

// Rows without a value point here, so Row::value is never null and can be dereferenced without a
// test.
const std::string kNoValue;

bool IsEmail(const std::string& value)
{
    // Any text with an "@" counts as an address; everything else, the empty text included, is
    // treated as a number.
    return value.find('@') != std::string::npos;
}

// A person: name and record id, both borrowed from the engine's records.
struct PersonKey {
    std::string_view name;
    std::string_view id;
    bool operator==(const PersonKey& o) const { return name == o.name && id == o.id; }
};

struct PersonHash {
    size_t operator()(const PersonKey& k) const
    {
        const size_t h = std::hash<std::string_view>()(k.name);
        // The second hash is shifted and offset before the XOR, because a plain XOR would give
        // zero for every person whose name equals the id.
        return h ^ (std::hash<std::string_view>()(k.id) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    }
};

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
    m_deletedRows.clear();
    if (m_recovery->type() != RECOVER_CONTACTS) {
        QBaseRecoverModel::collectRows();
        // Every record gets an empty Row so that m_rows stays parallel to m_allItems. The empty
        // member list makes flipTick() fall back to the base behaviour.
        m_rows.assign(m_allItems.size(), Row{&kNoValue, {}, {}});
        return;
    }

    // Each record R goes into the first row W, in row order, for which
    // either W's current value equals R's (then R gets a row of its own) or
    // W belongs to the same person (then R is merged into W). Two maps give
    // that first row without walking the rows: the first row of each person
    // (fixed once made), and per value a min-heap of the rows that took it.
    // A row whose value has since changed is dropped from a heap when it
    // comes to the top; a row that takes a value again is pushed again.
    const unsigned long long count = m_recovery->GetItemCount();
    // The keys of both maps are views into the engine's strings. They need no copies because the
    // maps end with this method, while the records stay in place.
    std::unordered_map<std::string_view, std::vector<size_t>> byValue;
    std::unordered_map<PersonKey, size_t, PersonHash> firstOfPerson;
    byValue.reserve(static_cast<size_t>(count));
    firstOfPerson.reserve(static_cast<size_t>(count));
    m_rows.reserve(static_cast<size_t>(count));
    m_allItems.reserve(static_cast<size_t>(count));

    // The standard heap functions keep the largest element in front; this comparison turns that
    // round, so front() is the lowest row number.
    const auto later = std::greater<size_t>();
    // Once a row exists its value is changed only through here, so the current value always has an
    // entry in its heap. The entry under the old value stays until firstWithValue() meets it.
    auto takeValue = [&](size_t row, const std::string* value) {
        m_rows[row].value = value;
        std::vector<size_t>& heap = byValue[*value];
        heap.push_back(row);
        std::push_heap(heap.begin(), heap.end(), later);
    };
    // "Not found" is m_rows.size(), which is greater than every row number, so the caller can
    // compare results without a special case.
    auto firstWithValue = [&](const std::string& value) {
        const auto it = byValue.find(value);
        if (it == byValue.end())
            return m_rows.size();
        std::vector<size_t>& heap = it->second;
        while (!heap.empty() && *m_rows[heap.front()].value != value) {
            std::pop_heap(heap.begin(), heap.end(), later);
            heap.pop_back();
        }
        return heap.empty() ? m_rows.size() : heap.front();
    };

    for (unsigned long long i = 0; i < count; ++i) {
        auto* record = static_cast<CContactChunk*>(m_recovery->GetItem(i));
        if (!record)
            continue;
        const size_t sameValue = firstWithValue(record->number);
        const PersonKey key{record->name, record->recordId};
        const auto p = firstOfPerson.find(key);
        const size_t samePerson = p == firstOfPerson.end() ? m_rows.size() : p->second;

        // Equal positions mean either that neither row was found or that the person's own row
        // already shows this value; both lead to a new row. Example for one person: "a@x" makes
        // row 0, "555" merges and moves the address to the list, "666" merges and becomes the
        // value. A second "555" merges again, as row 0 no longer shows it, but a third finds 0 on
        // both sides and gets row 1.
        if (samePerson < sameValue) {
            Row& row = m_rows[samePerson];
            // An address shown as the value moves to the list at the first merge. With two
            // addresses and no number, the row ends with an empty value and both addresses in the
            // list.
            if (IsEmail(*row.value)) {
                row.emails.append(QString::fromStdString(*row.value));
                takeValue(samePerson, &kNoValue);
            }
            if (IsEmail(record->number))
                row.emails.append(QString::fromStdString(record->number));
            else
                takeValue(samePerson, &record->number);
            row.members.push_back(record);
            continue;
        }
        // Taken before the push, this is the new row's position, and also that of its record in
        // m_allItems, which grows only here.
        const size_t index = m_rows.size();
        m_rows.push_back(Row{&kNoValue, {}, {record}});
        takeValue(index, &record->number);
        // emplace leaves an existing entry alone, so later records of the person are still
        // compared with the person's first row.
        firstOfPerson.emplace(key, index);
        m_allItems.push_back(record);
    }
}

void QContactModel::rowsBuilt()
{
    // This runs in the same order as the base class fills m_deletedItems, so position n means the
    // same row in both lists. With rows 1 and 4 deleted the list is {1, 4}, and visible row 1
    // under the filter is m_rows[4].
    for (size_t i = 0; i < m_allItems.size(); ++i) {
        if (m_allItems[i]->deleted)
            m_deletedRows.push_back(i);
    }
    if (m_recovery->type() != RECOVER_CONTACTS)
        return;
    QIAnyUtil* shared = QIAnyUtil::Instance();
    const int rows = static_cast<int>(m_rows.size());
    shared->m_contactNames.reserve(shared->m_contactNames.size() + rows);
    shared->m_contactValues.reserve(shared->m_contactValues.size() + rows);
    for (size_t i = 0; i < m_allItems.size(); ++i) {
        shared->m_contactNames.append(
            QString::fromStdString(static_cast<CContactChunk*>(m_allItems[i])->name));
        shared->m_contactValues.append(QString::fromStdString(*m_rows[i].value));
    }
}

const QContactModel::Row* QContactModel::rowOf(int visibleRow) const
{
    if (!visibleItem(visibleRow))
        return nullptr;
    const size_t row = static_cast<size_t>(visibleRow);
    return &m_rows[m_showOnlyDeleted ? m_deletedRows[row] : row];
}

void QContactModel::flipTick(int visibleRow)
{
    const Row* row = rowOf(visibleRow);
    if (!row || row->members.empty()) {
        QBaseRecoverModel::flipTick(visibleRow);
        return;
    }
    // The first member decides because its tick is the one the row displays.
    const bool tick = !row->members.front()->checked;
    for (CContactChunk* member : row->members) {
        // Members already in the wanted state send no signal, so the page counts real changes
        // only. With ticks on, off, on, a click clears the first and third and emits twice.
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
    return r ? *r->value : std::string();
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
    // The display role is answered below from the merged row; commonData() has no text to give.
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
