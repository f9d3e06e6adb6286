/*
 * Builds, searches and compares property-list values held as a tree of nodes. A dictionary keeps
 * its keys and values in two parallel vectors, in insertion order, and beyond kIndexedFrom keys
 * also a hash table of positions into them. Both ways of filling one, set() and the two-list
 * dict(), look a key up with position() and record a new one with index(), so repeats are treated
 * alike. find() uses the same search, and the typed lookups are find() followed by a check of the
 * type.
 */
#include "platform/plist/PlistNode.h"

#include "platform/plist/PlistKeyHash.h"

#include <algorithm>

namespace plist {

namespace {

// Up to this many keys a dictionary is searched in order: as quick as a
// hash for so few, and no index to keep.
constexpr std::size_t kIndexedFrom = 16;

const Node& nullNode()
{
    // One shared node that lives as long as the program, so at() can return a reference even when
    // there is no entry.
    static const Node empty;
    return empty;
}

} // namespace

Node Node::dict() { return Node(Type::Dict); }
Node Node::array() { return Node(Type::Array); }

std::size_t Node::slotsFor(std::size_t keys)
{
    // Starts at 64 and doubles: 100 keys need 200 slots and get 256. The power of two matters
    // because position() and index() pick a slot by masking with the size less one.
    std::size_t slots = 4 * kIndexedFrom;
    while (slots < 2 * keys)
        slots *= 2;
    return slots;
}

Node Node::dict(std::vector<std::string> keys, std::vector<Node> values)
{
    const std::size_t n = std::min(keys.size(), values.size());
    Node d(Type::Dict);
    d.m_keys = std::move(keys);
    d.m_children = std::move(values);
    // Both lists must have the same length before the merge, which reads them with one index.
    d.m_keys.resize(n);
    d.m_children.resize(n);
    d.mergeRepeatedKeys();
    return d;
}

void Node::mergeRepeatedKeys()
{
    // In place, so that the entries are never held twice: entry i moves
    // down to the first free place, or its value onto the entry of the same
    // key before it. The table is filled in the same pass, so it holds the
    // keys kept so far.
    const std::size_t n = m_keys.size();
    // Decided on the count before merging, so 20 keys with many repeats may fill a table that is
    // dropped again at the end.
    const bool indexed = n > kIndexedFrom;
    if (indexed)
        m_index.assign(slotsFor(n), {0, 0});
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t hash = indexed ? keyhash::Hash(m_keys[i]) : 0;
        // Only the entries below kept are searched. For the keys a, b, a, c the third value lands
        // on place 0, then c moves from place 3 to 2, and kept ends at 3.
        const std::size_t at = position(m_keys[i], hash, kept);
        if (at < kept) {
            m_children[at] = std::move(m_children[i]);
            continue;
        }
        // Until the first repeat an entry is already in its place, and moving a string onto itself
        // could lose its contents.
        if (kept != i) {
            m_keys[kept] = std::move(m_keys[i]);
            m_children[kept] = std::move(m_children[i]);
        }
        if (indexed)
            index(hash, kept);
        ++kept;
    }
    m_keys.resize(kept);
    m_children.resize(kept);
    // set() indexes a dictionary once it has more than kIndexedFrom keys.
    if (kept <= kIndexedFrom)
        KeyIndex().swap(m_index);
}

Node Node::string(std::string value)
{
    Node n(Type::String);
    n.m_bytes = std::move(value);
    return n;
}

Node Node::integer(int64_t value)
{
    Node n(Type::Integer);
    // A negative value is kept as its two's complement bits; integerValue() casts them back.
    n.m_int = static_cast<uint64_t>(value);
    return n;
}

Node Node::unsignedInteger(uint64_t value)
{
    Node n(Type::Unsigned);
    n.m_int = value;
    return n;
}

Node Node::real(double value)
{
    Node n(Type::Real);
    n.m_real = value;
    return n;
}

Node Node::boolean(bool value)
{
    Node n(Type::Bool);
    n.m_bool = value;
    return n;
}

Node Node::date(double secondsSince2001)
{
    Node n(Type::Date);
    n.m_real = secondsSince2001;
    return n;
}

Node Node::data(std::string bytes)
{
    Node n(Type::Data);
    n.m_bytes = std::move(bytes);
    return n;
}

std::size_t Node::position(const std::string& key, std::size_t hash, std::size_t count) const
{
    if (!m_index.empty()) {
        const std::size_t mask = m_index.size() - 1;
        // The probe wraps round at the end of the table and stops at a free slot. It ends because
        // half the slots or more stay free. The stored 32 bits of the hash rule out most other
        // keys before the strings are compared.
        for (std::size_t slot = hash & mask; m_index[slot].second != 0; slot = (slot + 1) & mask) {
            const std::size_t at = m_index[slot].second - 1;
            if (m_index[slot].first == uint32_t(hash) && m_keys[at] == key)
                return at;
        }
        return count;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (m_keys[i] == key)
            return i;
    }
    return count;
}

// The caller must know that the key is absent and that a slot is free: nothing here looks for a
// repeat or grows the table.
void Node::index(std::size_t hash, std::size_t at)
{
    const std::size_t mask = m_index.size() - 1;
    std::size_t slot = hash & mask;
    while (m_index[slot].second != 0)
        slot = (slot + 1) & mask;
    m_index[slot] = {uint32_t(hash), uint32_t(at + 1)};
}

Node& Node::set(std::string key, Node value)
{
    if (m_type != Type::Dict)
        return *this;
    const std::size_t hash = keyhash::Hash(key);
    // For a new key this is the current count, which is just the place push_back gives it below,
    // so index() can use it unchanged.
    const std::size_t at = position(key, hash, m_keys.size());
    if (at < m_keys.size()) {
        m_children[at] = std::move(value);
        return *this;
    }
    m_keys.push_back(std::move(key));
    m_children.push_back(std::move(value));
    if (m_keys.size() <= kIndexedFrom)
        return *this;
    // With 64 slots the 32nd key still fits, while the 33rd makes the table grow. The 17th key
    // finds no table at all and so takes the path below.
    if (2 * m_keys.size() <= m_index.size()) {
        index(hash, at);
        return *this;
    }
    // Grown past half the table (or past the keys searched in order): a
    // table of twice the size, or room for what was reserved, filled again.
    const KeyIndex old = std::move(m_index);
    m_index.assign(std::max(old.size() * 2, slotsFor(m_keys.capacity())), {0, 0});
    if (old.empty()) {
        for (std::size_t i = 0; i < m_keys.size(); ++i)
            index(keyhash::Hash(m_keys[i]), i);
    } else {
        // The stored hash bits are enough to place an entry again, so the old keys are not hashed
        // a second time. The new key is not in the old table and is added after them.
        for (const auto& entry : old) {
            if (entry.second != 0)
                index(entry.first, entry.second - 1);
        }
        index(hash, at);
    }
    return *this;
}

const Node* Node::find(const std::string& key) const
{
    if (m_type != Type::Dict)
        return nullptr;
    // Without a table position() ignores the hash, so it is not computed.
    const std::size_t at = position(key, m_index.empty() ? 0 : keyhash::Hash(key), m_keys.size());
    // The pointer leads into m_children, so adding entries later may leave it dangling.
    return at < m_keys.size() ? &m_children[at] : nullptr;
}

void Node::reserve(std::size_t count)
{
    // The capacity set here also decides the size of the table when set() first builds it.
    if (m_type == Type::Dict)
        m_keys.reserve(count);
    if (m_type == Type::Dict || m_type == Type::Array)
        m_children.reserve(count);
}

Node& Node::append(Node value)
{
    if (m_type == Type::Array)
        m_children.push_back(std::move(value));
    return *this;
}

const Node& Node::at(std::size_t i) const
{
    return i < m_children.size() ? m_children[i] : nullNode();
}

std::string Node::stringValue() const { return m_type == Type::String ? m_bytes : std::string(); }
std::string Node::dataValue() const { return m_type == Type::Data ? m_bytes : std::string(); }
bool Node::boolValue() const { return m_type == Type::Bool && m_bool; }
double Node::realValue() const { return m_type == Type::Real ? m_real : 0.0; }
double Node::dateValue() const { return m_type == Type::Date ? m_real : 0.0; }

int64_t Node::integerValue() const
{
    // A value of 2^63 or more comes out negative.
    return static_cast<int64_t>(unsignedValue());
}

uint64_t Node::unsignedValue() const
{
    return (m_type == Type::Integer || m_type == Type::Unsigned) ? m_int : 0;
}

std::optional<std::string> Node::stringAt(const std::string& key) const
{
    const Node* n = find(key);
    if (!n || n->m_type != Type::String)
        return std::nullopt;
    return n->m_bytes;
}

std::optional<bool> Node::boolAt(const std::string& key) const
{
    const Node* n = find(key);
    if (!n || n->m_type != Type::Bool)
        return std::nullopt;
    return n->m_bool;
}

std::optional<double> Node::numberAt(const std::string& key) const
{
    const Node* n = find(key);
    if (!n)
        return std::nullopt;
    if (n->m_type == Type::Real)
        return n->m_real;
    if (n->m_type == Type::Integer)
        return static_cast<double>(n->integerValue());
    // Converted from the unsigned bits, as integerValue() would turn the largest value into -1
    // instead of about 1.8e19.
    if (n->m_type == Type::Unsigned)
        return static_cast<double>(n->m_int);
    return std::nullopt;
}

std::optional<int64_t> Node::integerAt(const std::string& key) const
{
    const Node* n = find(key);
    if (!n || (n->m_type != Type::Integer && n->m_type != Type::Unsigned))
        return std::nullopt;
    return n->integerValue();
}

std::optional<double> Node::dateAt(const std::string& key) const
{
    const Node* n = find(key);
    if (!n || n->m_type != Type::Date)
        return std::nullopt;
    return n->m_real;
}

std::optional<std::string> Node::dataAt(const std::string& key) const
{
    const Node* n = find(key);
    if (!n || n->m_type != Type::Data)
        return std::nullopt;
    return n->m_bytes;
}

bool Node::operator==(const Node& other) const
{
    // The types are compared first, so an Integer and an Unsigned with the same bits are not
    // equal.
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::Null:
        return true;
    case Type::String:
    case Type::Data:
        return m_bytes == other.m_bytes;
    case Type::Integer:
    case Type::Unsigned:
        return m_int == other.m_int;
    case Type::Real:
    case Type::Date:
        return m_real == other.m_real;
    case Type::Bool:
        return m_bool == other.m_bool;
    case Type::Dict:
    case Type::Array:
        // An array has no keys, so its key lists match trivially. The table is left out, because
        // it follows from the keys and its size depends on how the dictionary was built.
        return m_keys == other.m_keys && m_children == other.m_children;
    }
    return false;
}

} // namespace plist
