#include "src/QWhatsappModel.h"

#include "src/common/QIAnyUtil.h"

#include <QHash>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// A contact value names a chat only when it is longer than this.
const int kMinNameValue = 10;

// The first contact (by list position) whose value occurs in an address.
// Values too short to name a chat are left out, and of values listed more
// than once only the first position can win, so the lookup holds each
// usable value once. An address is matched either by looking up each of its
// substrings of a usable length or by testing each value against it,
// whichever is fewer tests; both give the first position.
class ContactNamer {
public:
    ContactNamer(const QStringList& names, const QStringList& values) : m_names(names)
    {
        const int count = std::min(names.size(), values.size());
        for (int k = 0; k < count; ++k) {
            const QString& value = values.at(k);
            if (value.size() <= kMinNameValue || m_first.contains(value))
                continue;
            m_first.insert(value, k);
            m_ordered.push_back({k, value});
            m_longest = std::max(m_longest, value.size());
        }
    }

    // -1 when no usable value occurs in the address.
    int find(const QString& address) const
    {
        if (m_ordered.empty())
            return -1;
        const long long length = address.size();
        const long long span = std::min<long long>(length, m_longest) - kMinNameValue;
        const long long substrings = span > 0 ? span * length : 0;
        if (substrings > static_cast<long long>(m_ordered.size()))
            return walk(address);
        int best = -1;
        for (int start = 0; start + kMinNameValue < address.size(); ++start) {
            const int most = std::min(m_longest, address.size() - start);
            for (int len = kMinNameValue + 1; len <= most; ++len) {
                const auto it = m_first.constFind(address.mid(start, len));
                if (it != m_first.constEnd() && (best < 0 || it.value() < best))
                    best = it.value();
            }
        }
        return best;
    }

    QString name(int k) const { return m_names.at(k); }

private:
    int walk(const QString& address) const
    {
        for (const auto& entry : m_ordered) {
            if (address.contains(entry.second))
                return entry.first;
        }
        return -1;
    }

    const QStringList& m_names;
    QHash<QString, int> m_first;
    std::vector<std::pair<int, QString>> m_ordered;
    int m_longest = 0;
};

} // namespace

QWhatsappModel::QWhatsappModel(QObject* parent) : QBaseRecoverModel(parent)
{
}

int QWhatsappModel::columnCount(const QModelIndex&) const
{
    return 2;
}

CWhatsappChunk* QWhatsappModel::getItemData(int row) const
{
    return static_cast<CWhatsappChunk*>(visibleItem(row));
}

QVariant QWhatsappModel::data(const QModelIndex& index, int role) const
{
    const CWhatsappChunk* chat = getItemData(index.row());
    if (!chat)
        return QVariant();
    if (role != Qt::DisplayRole)
        return commonData(index, role);
    if (index.column() == 0)
        return QString::fromStdString(chat->name);
    if (index.column() == 1)
        return QString::fromStdString(chat->address);
    return QVariant();
}

QVariant QWhatsappModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return QStringLiteral("Name");
    if (section == 1)
        return QStringLiteral("Account");
    return QVariant();
}

void QWhatsappModel::rowsBuilt()
{
    nameUnnamed();
}

int QWhatsappModel::nameChats()
{
    const std::vector<IDataChunk*> named = nameUnnamed();
    if (named.empty())
        return 0;
    const std::unordered_set<IDataChunk*> changed(named.begin(), named.end());
    const std::vector<IDataChunk*>& shown = *m_showItems;
    for (size_t row = 0; row < shown.size(); ++row) {
        if (!changed.count(shown[row]))
            continue;
        const QModelIndex cell = index(int(row), 0);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
    return int(named.size());
}

std::vector<IDataChunk*> QWhatsappModel::nameUnnamed()
{
    std::vector<IDataChunk*> named;
    if (!m_recovery || m_recovery->type() != RECOVER_WHATSAPP)
        return named;
    const bool anyUnnamed = std::any_of(m_allItems.begin(), m_allItems.end(), [](IDataChunk* item) {
        return static_cast<CWhatsappChunk*>(item)->name.empty();
    });
    if (!anyUnnamed)
        return named;
    const QIAnyUtil* shared = QIAnyUtil::Instance();
    const ContactNamer namer(shared->m_contactNames, shared->m_contactValues);
    for (IDataChunk* item : m_allItems) {
        auto* chat = static_cast<CWhatsappChunk*>(item);
        if (!chat->name.empty())
            continue;
        const int k = namer.find(QString::fromStdString(chat->address));
        if (k < 0)
            continue;
        chat->name = namer.name(k).toStdString();
        // A contact whose name is empty leaves the chat as it was.
        if (!chat->name.empty())
            named.push_back(chat);
    }
    return named;
}
