// Binary property lists written by us. libplist 2.2 builds a dictionary by
// looking each key up among those before it, and its writer numbers the
// objects through a hash table of a fixed 4,096 chains: both grow with the
// square of the entries, which made a DeviceLink reply of 200,000 entries
// take ten seconds. Here every object is numbered in one pass over the tree
// (equal scalars found through a table that grows with them, under the
// layer's keyed hash, since the keys and strings come from the phone) and
// written in a second.
#include "platform/plist/PlistBinaryWriter.h"

#include "platform/plist/PlistCodec.h"
#include "platform/plist/PlistKeyHash.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace plist::binary {

namespace {

// Object markers of the format.
enum : unsigned char {
    kFalse = 0x08,
    kTrue = 0x09,
    kInteger = 0x10,
    kReal = 0x20,
    kDate = 0x33,
    kData = 0x40,
    kAscii = 0x50,
    kUtf16 = 0x60,
    kArray = 0xa0,
    kDict = 0xd0,
};

void AppendBE(std::string& out, uint64_t value, unsigned bytes)
{
    for (unsigned i = bytes; i > 0; --i)
        out += char((value >> (8 * (i - 1))) & 0xff);
}

// Bytes for references or offsets up to `value`; three is allowed here.
unsigned WidthFor(uint64_t value)
{
    if (value <= 0xff)
        return 1;
    if (value <= 0xffff)
        return 2;
    if (value <= 0xffffff)
        return 3;
    if (value <= 0xffffffff)
        return 4;
    return 8;
}

// An integer object of the fewest bytes among 1, 2, 4 and 8; a negative
// one takes all 8.
void AppendInteger(std::string& out, uint64_t bits)
{
    const unsigned width = bits <= 0xff ? 1 : bits <= 0xffff ? 2 : bits <= 0xffffffff ? 4 : 8;
    const unsigned log2 = width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
    out += char(kInteger | log2);
    AppendBE(out, bits, width);
}

// A marker with a count: in its low nibble when it fits, else after it.
void AppendMarker(std::string& out, unsigned char marker, uint64_t count)
{
    if (count < 15) {
        out += char(marker | count);
        return;
    }
    out += char(marker | 0x0f);
    AppendInteger(out, count);
}

void AppendDouble(std::string& out, unsigned char marker, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    out += char(marker);
    AppendBE(out, bits, 8);
}

// A real that a float holds exactly takes 4 bytes, as libplist has it.
void AppendReal(std::string& out, double value)
{
    const bool fitsFloat = std::isinf(value) || (std::fabs(value) <= FLT_MAX && double(float(value)) == value);
    if (!fitsFloat) {
        AppendDouble(out, kReal | 3, value);
        return;
    }
    const float f = float(value);
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    out += char(kReal | 2);
    AppendBE(out, bits, 4);
}

// UTF-8 to UTF-16 code units. Each maximal ill-formed subsequence (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate or
// a value past U+10FFFF) becomes one U+FFFD, as Unicode recommends and as
// Qt and Python decode.
void ToUtf16(const std::string& s, std::vector<uint16_t>& units)
{
    units.clear();
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            units.push_back(uint16_t(c));
            ++i;
            continue;
        }
        int need = 0;
        uint32_t cp = 0;
        unsigned lo = 0x80, hi = 0xbf;
        if (c >= 0xc2 && c <= 0xdf) {
            need = 1;
            cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            need = 2;
            cp = c & 0x0f;
            lo = c == 0xe0 ? 0xa0 : 0x80;
            hi = c == 0xed ? 0x9f : 0xbf;
        } else if (c >= 0xf0 && c <= 0xf4) {
            need = 3;
            cp = c & 0x07;
            lo = c == 0xf0 ? 0x90 : 0x80;
            hi = c == 0xf4 ? 0x8f : 0xbf;
        } else {
            units.push_back(0xfffd);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        for (; need > 0 && j < n; --need, ++j) {
            const unsigned b = static_cast<unsigned char>(s[j]);
            if (b < lo || b > hi)
                break;
            cp = (cp << 6) | (b & 0x3f);
            lo = 0x80;
            hi = 0xbf;
        }
        i = j;
        if (need > 0) {
            units.push_back(0xfffd);
        } else if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(uint16_t(0xd800 + (cp >> 10)));
            units.push_back(uint16_t(0xdc00 + (cp & 0x3ff)));
        } else {
            units.push_back(uint16_t(cp));
        }
    }
}

class Writer {
public:
    bool number(const Node& root) { return add(root, 0) != kFailed; }
    std::string write() const;

private:
    static constexpr uint32_t kFailed = std::numeric_limits<uint32_t>::max();

    // What an object's bytes come from: a dictionary or an array (its
    // references from m_refs), a data node, or bytes already encoded in the
    // pool.
    struct Object {
        enum Kind { Container, Data, Pooled } kind;
        const Node* node;
        std::size_t at;    // Container: first reference; Pooled: pool offset
        std::size_t size;  // Pooled: length
    };

    uint32_t add(const Node& n, int depth);
    uint32_t addContainer(const Node& n, int depth);
    uint32_t addScalar(const Node& n);
    uint32_t addString(char kind, const std::string& text);
    uint32_t pooled();
    uint32_t newObject(const Object& o);
    std::string_view pooledBytes(uint32_t object) const
    {
        const Object& o = m_objects[object];
        return std::string_view(m_pool).substr(o.at, o.size);
    }

    std::vector<Object> m_objects;
    std::vector<uint32_t> m_refs;  // one per entry of an array, two per entry of a dictionary
    // Encoded scalars, each after a byte that tells a key from a value
    // (libplist writes a key and an equal string as two objects).
    std::string m_pool;
    // Open-addressed table of (keyed hash, pooled object + 1); 0 is a free
    // slot. At most half the slots are used.
    std::vector<std::pair<uint32_t, uint32_t>> m_table = std::vector<std::pair<uint32_t, uint32_t>>(1024);
    std::size_t m_pooledCount = 0;
    // The scalar being encoded, after its kind byte.
    std::string m_scratch;
    std::vector<uint16_t> m_units;
};

uint32_t Writer::newObject(const Object& o)
{
    if (m_objects.size() >= kFailed - 1)
        return kFailed;
    m_objects.push_back(o);
    return uint32_t(m_objects.size() - 1);
}

uint32_t Writer::add(const Node& n, int depth)
{
    if (depth > kMaxPlistDepth)
        return kFailed;
    switch (n.type()) {
    case Node::Type::Null:
        return kFailed;
    case Node::Type::Dict:
    case Node::Type::Array:
        return addContainer(n, depth);
    case Node::Type::Data:
        return newObject({Object::Data, &n, 0, 0});
    default:
        return addScalar(n);
    }
}

uint32_t Writer::addContainer(const Node& n, int depth)
{
    const uint32_t self = newObject({Object::Container, &n, m_refs.size(), 0});
    if (self == kFailed)
        return kFailed;
    const std::size_t entries = n.size();
    const std::size_t at = m_refs.size();
    // Numbered in the order libplist numbers them: each key, then its value.
    if (n.isDict()) {
        m_refs.resize(at + 2 * entries);
        for (std::size_t i = 0; i < entries; ++i) {
            const uint32_t key = addString('k', n.keys()[i]);
            const uint32_t value = key == kFailed ? kFailed : add(n.at(i), depth + 1);
            if (value == kFailed)
                return kFailed;
            m_refs[at + i] = key;
            m_refs[at + entries + i] = value;
        }
    } else {
        m_refs.resize(at + entries);
        for (std::size_t i = 0; i < entries; ++i) {
            const uint32_t value = add(n.at(i), depth + 1);
            if (value == kFailed)
                return kFailed;
            m_refs[at + i] = value;
        }
    }
    return self;
}

uint32_t Writer::addScalar(const Node& n)
{
    m_scratch.assign(1, 'v');
    switch (n.type()) {
    case Node::Type::String:
        return addString('v', n.stringValue());
    case Node::Type::Integer:
        AppendInteger(m_scratch, n.unsignedValue());
        break;
    case Node::Type::Unsigned:
        if (n.unsignedValue() > uint64_t(std::numeric_limits<int64_t>::max())) {
            m_scratch += char(kInteger | 4);
            AppendBE(m_scratch, 0, 8);
            AppendBE(m_scratch, n.unsignedValue(), 8);
        } else {
            AppendInteger(m_scratch, n.unsignedValue());
        }
        break;
    case Node::Type::Real:
        AppendReal(m_scratch, n.realValue());
        break;
    case Node::Type::Date:
        if (!DateWritable(n.dateValue()))
            return kFailed;
        AppendDouble(m_scratch, kDate, n.dateValue());
        break;
    case Node::Type::Bool:
        m_scratch += char(n.boolValue() ? kTrue : kFalse);
        break;
    default:
        return kFailed;
    }
    return pooled();
}

uint32_t Writer::addString(char kind, const std::string& text)
{
    m_scratch.assign(1, kind);
    bool ascii = true;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        AppendMarker(m_scratch, kAscii, text.size());
        m_scratch += text;
    } else {
        ToUtf16(text, m_units);
        AppendMarker(m_scratch, kUtf16, m_units.size());
        for (const uint16_t u : m_units)
            AppendBE(m_scratch, u, 2);
    }
    return pooled();
}

// The object m_scratch encodes: one written before with the same bytes, or
// a new one.
uint32_t Writer::pooled()
{
    const uint32_t hash = uint32_t(keyhash::Hash(m_scratch));
    std::size_t mask = m_table.size() - 1;
    std::size_t slot = hash & mask;
    for (; m_table[slot].second != 0; slot = (slot + 1) & mask) {
        if (m_table[slot].first == hash && pooledBytes(m_table[slot].second - 1) == m_scratch)
            return m_table[slot].second - 1;
    }
    const uint32_t object = newObject({Object::Pooled, nullptr, m_pool.size(), m_scratch.size()});
    if (object == kFailed)
        return kFailed;
    m_pool += m_scratch;
    m_table[slot] = {hash, object + 1};
    if (2 * ++m_pooledCount <= m_table.size())
        return object;
    std::vector<std::pair<uint32_t, uint32_t>> old(2 * m_table.size());
    old.swap(m_table);
    mask = m_table.size() - 1;
    for (const auto& entry : old) {
        if (entry.second == 0)
            continue;
        std::size_t s = entry.first & mask;
        while (m_table[s].second != 0)
            s = (s + 1) & mask;
        m_table[s] = entry;
    }
    return object;
}

std::string Writer::write() const
{
    const uint64_t count = m_objects.size();
    const unsigned refWidth = WidthFor(count);
    std::string out = "bplist00";
    // Room for all but the data: the markers of containers and data (ten
    // bytes at most), references, pooled scalars less their kind bytes,
    // offsets and the trailer.
    const uint64_t objectBytes =
        8 + 10 * (count - m_pooledCount) + m_refs.size() * refWidth + m_pool.size() - m_pooledCount;
    out.reserve(objectBytes + WidthFor(objectBytes) * count + 32);
    std::vector<uint64_t> offsets(count);
    for (uint64_t i = 0; i < count; ++i) {
        offsets[i] = out.size();
        const Object& o = m_objects[i];
        switch (o.kind) {
        case Object::Pooled:
            out.append(m_pool, o.at + 1, o.size - 1);
            break;
        case Object::Data: {
            const std::string bytes = o.node->dataValue();
            AppendMarker(out, kData, bytes.size());
            out += bytes;
            break;
        }
        case Object::Container: {
            const std::size_t entries = o.node->size();
            AppendMarker(out, o.node->isDict() ? kDict : kArray, entries);
            const std::size_t refs = o.node->isDict() ? 2 * entries : entries;
            for (std::size_t r = 0; r < refs; ++r)
                AppendBE(out, m_refs[o.at + r], refWidth);
            break;
        }
        }
    }
    const uint64_t tableAt = out.size();
    const unsigned offsetWidth = WidthFor(tableAt);
    for (const uint64_t at : offsets)
        AppendBE(out, at, offsetWidth);
    out.append(6, '\0');
    out += char(offsetWidth);
    out += char(refWidth);
    AppendBE(out, count, 8);
    AppendBE(out, 0, 8); // the top object
    AppendBE(out, tableAt, 8);
    return out;
}

} // namespace

bool DateWritable(double secondsSince2001)
{
    return std::isfinite(secondsSince2001) && secondsSince2001 >= std::numeric_limits<int32_t>::min() &&
           secondsSince2001 < std::numeric_limits<int32_t>::max();
}

std::string Write(const Node& root)
{
    Writer writer;
    if (!writer.number(root))
        return std::string();
    return writer.write();
}

} // namespace plist::binary
