#pragma once
// An owning property-list value: a dictionary, an array or one scalar. The
// tree is plain C++ (children are held by value), so code outside this layer
// builds and reads property lists without any library header. Serialising and
// parsing live in PlistCodec.h.
//
// Dates are seconds since 2001-01-01 00:00:00 UTC (add 978307200 for Unix
// time). Integers are held as 64 bits; a property list does not say whether
// an integer is signed, so integerValue() and unsignedValue() read the same
// bits either way.
//
// Reading never fails: an accessor asked for the wrong type returns the empty
// value of its own type (0, false, "" or a null node).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plist {

class Node {
public:
    enum class Type { Null, Dict, Array, String, Integer, Unsigned, Real, Bool, Date, Data };

    // A null node: what a failed parse or a missing key gives.
    Node() = default;

    static Node dict();
    // A dictionary of keys[i] -> values[i], in that order (as many entries
    // as the shorter list has); a key that comes again keeps its first
    // place and takes the last value, as set() does. Linear in the entries.
    static Node dict(std::vector<std::string> keys, std::vector<Node> values);
    static Node array();
    static Node string(std::string value);
    static Node integer(int64_t value);
    static Node unsignedInteger(uint64_t value);
    static Node real(double value);
    static Node boolean(bool value);
    static Node date(double secondsSince2001);
    static Node data(std::string bytes);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isDict() const { return m_type == Type::Dict; }
    bool isArray() const { return m_type == Type::Array; }

    // Dictionary: sets `key` (replacing an entry already there, keeping its
    // place) and returns *this for chaining. Does nothing on other types.
    // Setting and finding take constant time on average whatever the size
    // and whatever the keys (their hash is keyed per process, so no one can
    // choose keys that share a slot), so a dictionary of n keys is built in
    // time linear in n.
    Node& set(std::string key, Node value);
    // Dictionary lookup; null when this is not a dictionary or has no such key.
    const Node* find(const std::string& key) const;
    // Dictionary keys in insertion (or file) order; empty on other types.
    const std::vector<std::string>& keys() const { return m_keys; }

    // Array: appends and returns *this. Does nothing on other types.
    Node& append(Node value);
    // Makes room for `count` entries of a dictionary or an array, so that
    // filling it moves nothing. Does nothing on other types.
    void reserve(std::size_t count);
    // Number of entries of a dictionary or an array, else 0.
    std::size_t size() const { return m_children.size(); }
    // Entry `i` of an array or the value of key i of a dictionary; a null
    // node when out of range.
    const Node& at(std::size_t i) const;

    // Scalar values.
    std::string stringValue() const;    // String
    int64_t integerValue() const;       // Integer or Unsigned
    uint64_t unsignedValue() const;     // Integer or Unsigned
    double realValue() const;           // Real
    bool boolValue() const;             // Bool
    double dateValue() const;           // Date, seconds since 2001-01-01
    std::string dataValue() const;      // Data

    // Typed lookups in a dictionary, as a reader of Info.plist or
    // Manifest.plist needs them: nullopt when the key is missing or holds
    // another type. numberAt accepts an integer or a real.
    std::optional<std::string> stringAt(const std::string& key) const;
    std::optional<bool> boolAt(const std::string& key) const;
    std::optional<double> numberAt(const std::string& key) const;
    std::optional<int64_t> integerAt(const std::string& key) const;
    std::optional<double> dateAt(const std::string& key) const;
    std::optional<std::string> dataAt(const std::string& key) const;

    // Deep equality (type, value, keys and order).
    bool operator==(const Node& other) const;
    bool operator!=(const Node& other) const { return !(*this == other); }

private:
    // Open-addressed table of (low bits of the key's keyed hash, position + 1)
    // pairs, kept once a dictionary has more than a few keys (smaller ones
    // are searched in order); position 0 marks a free slot. At most half
    // the slots are used.
    using KeyIndex = std::vector<std::pair<uint32_t, uint32_t>>;

    explicit Node(Type type) : m_type(type) {}
    // Position of `key` (whose hash is `hash`) among the first `count`
    // keys (all of them indexed, when the table is kept), or `count` when
    // absent.
    std::size_t position(const std::string& key, std::size_t hash, std::size_t count) const;
    void index(std::size_t hash, std::size_t at);
    // Merges keys that come again, as set() does, and builds the table
    // over the keys left; linear in the entries.
    void mergeRepeatedKeys();
    // Slots for a table of `keys` keys: a power of two, at least twice it.
    static std::size_t slotsFor(std::size_t keys);

    Type m_type = Type::Null;
    std::string m_bytes;          // String and Data
    uint64_t m_int = 0;           // Integer and Unsigned
    double m_real = 0;            // Real and Date
    bool m_bool = false;          // Bool
    std::vector<std::string> m_keys;  // Dict: one per child
    std::vector<Node> m_children;     // Dict and Array
    KeyIndex m_index;                 // Dict
};

} // namespace plist
