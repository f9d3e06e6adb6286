#include "platform/plist/PlistNode.h"

namespace plist {

namespace {

const Node& nullNode()
{
    static const Node empty;
    return empty;
}

} // namespace

Node Node::dict() { return Node(Type::Dict); }
Node Node::array() { return Node(Type::Array); }

Node Node::string(std::string value)
{
    Node n(Type::String);
    n.m_bytes = std::move(value);
    return n;
}

Node Node::integer(int64_t value)
{
    Node n(Type::Integer);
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

Node& Node::set(const std::string& key, Node value)
{
    if (m_type != Type::Dict)
        return *this;
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] == key) {
            m_children[i] = std::move(value);
            return *this;
        }
    }
    m_keys.push_back(key);
    m_children.push_back(std::move(value));
    return *this;
}

const Node* Node::find(const std::string& key) const
{
    if (m_type != Type::Dict)
        return nullptr;
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] == key)
            return &m_children[i];
    }
    return nullptr;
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
        return m_keys == other.m_keys && m_children == other.m_children;
    }
    return false;
}

} // namespace plist
