// Property-list back end over libplist 2.2.
#include "platform/plist/PlistCodec.h"

#include "platform/plist/PlistBinaryWriter.h"
#include "platform/plist/PlistLibraryWriter.h"

#include <plist/plist.h>

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcPlist, "rr.plist")

namespace plist {

namespace {

// A backup's folders are named by the device's identifier: log lines name
// the file alone.
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

namespace {

struct PlistFree {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using Owned = std::unique_ptr<void, PlistFree>;

// Our tree to a libplist tree; null on a null node or too deep a tree.
plist_t toLib(const Node& n, int depth)
{
    if (depth > kMaxPlistDepth)
        return nullptr;
    switch (n.type()) {
    case Node::Type::Null:
        return nullptr;
    case Node::Type::Dict: {
        plist_t d = plist_new_dict();
        for (std::size_t i = 0; i < n.size(); ++i) {
            plist_t child = toLib(n.at(i), depth + 1);
            if (!child) {
                plist_free(d);
                return nullptr;
            }
            plist_dict_set_item(d, n.keys()[i].c_str(), child);
        }
        return d;
    }
    case Node::Type::Array: {
        plist_t a = plist_new_array();
        for (std::size_t i = 0; i < n.size(); ++i) {
            plist_t child = toLib(n.at(i), depth + 1);
            if (!child) {
                plist_free(a);
                return nullptr;
            }
            plist_array_append_item(a, child);
        }
        return a;
    }
    case Node::Type::String:
        return plist_new_string(n.stringValue().c_str());
    case Node::Type::Integer:
    case Node::Type::Unsigned:
        return plist_new_uint(n.unsignedValue());
    case Node::Type::Real:
        return plist_new_real(n.realValue());
    case Node::Type::Bool:
        return plist_new_bool(n.boolValue() ? 1 : 0);
    case Node::Type::Date: {
        // libplist keeps whole seconds and microseconds in 32 bits each.
        const double v = n.dateValue();
        if (!binary::DateWritable(v))
            return nullptr;
        double whole = std::floor(v);
        int32_t usec = static_cast<int32_t>(std::lround((v - whole) * 1e6));
        if (usec >= 1000000) {
            whole += 1;
            usec -= 1000000;
        }
        return plist_new_date(static_cast<int32_t>(whole), usec);
    }
    case Node::Type::Data: {
        const std::string bytes = n.dataValue();
        return plist_new_data(bytes.data(), bytes.size());
    }
    }
    return nullptr;
}

// What a decode takes, as measured with libplist 2.2 and glibc's allocator
// (each block counted with its header), rounded up.
//
// An object: the library's node and value (96 bytes), ours (136; a key of
// a dictionary takes less: its string, two slots of the key table).
constexpr uint64_t kObjectBytes = 256;
// The library's list of the children of a container that has any.
constexpr uint64_t kChildListBytes = 32;
// What the allocator adds to a block of text or data, at most.
constexpr uint64_t kBlockBytes = 32;
// A UTF-16 unit of a binary string: the library's UTF-8 of it (its buffer
// takes up to four bytes a unit) and ours (three at most).
constexpr uint64_t kUtf16UnitBytes = 8;
// The library's record of each piece of an XML text that a comment or a
// CDATA section splits.
constexpr uint64_t kTextPartBytes = 64;

// The running estimate of a decode, against the budget of its input.
class Budget {
public:
    Budget(std::size_t inputBytes, ParseWork& work) : m_limit(DecodeBudget(inputBytes)), m_work(work) {}
    // Adds `bytes`; false once the estimate is past the budget.
    bool charge(uint64_t bytes)
    {
        m_work.cost += bytes;
        return m_work.cost <= m_limit;
    }

private:
    const uint64_t m_limit;
    ParseWork& m_work;
};

// An element of an XML list as the checks saw it, in document order: what
// its start tag named (a dictionary and a key are handed to the library as
// an array and a string) and how deep it lies.
struct XmlElement {
    enum Kind : uint8_t { Value, Dict, Key, EmptyKey };
    uint16_t depth;
    Kind kind;
};

// A libplist tree to ours. Of the XML form, the elements the checks saw
// tell which arrays are dictionaries and which strings their keys.
class TreeReader {
public:
    explicit TreeReader(const std::vector<XmlElement>* elements) : m_elements(elements) {}
    // False where the tree holds something we do not model, nests too deep
    // or does not match the elements, which makes the whole parse null.
    bool read(plist_t p, int depth, Node* out);
    // Whether read() failed for nesting deeper than kMaxPlistDepth.
    bool tooDeep() const { return m_tooDeep; }

private:
    // The element of the next node, which must lie `depth` below the top.
    const XmlElement* next(int depth);
    bool readDict(plist_t p, int depth, Node* out);
    bool readXmlDict(plist_t p, int depth, Node* out);
    bool readArray(plist_t p, int depth, Node* out);
    static bool text(plist_t p, std::string* out);

    const std::vector<XmlElement>* m_elements;
    std::size_t m_next = 0;
    bool m_tooDeep = false;
};

const XmlElement* TreeReader::next(int depth)
{
    if (m_next >= m_elements->size())
        return nullptr;
    const XmlElement* e = &(*m_elements)[m_next++];
    return e->depth == (*m_elements)[0].depth + depth ? e : nullptr;
}

bool TreeReader::text(plist_t p, std::string* out)
{
    if (plist_get_node_type(p) != PLIST_STRING)
        return false;
    uint64_t len = 0;
    const char* s = plist_get_string_ptr(p, &len);
    // A string holding a NUL (from a character reference) is refused, as a
    // raw one is.
    if (s && strnlen(s, static_cast<std::size_t>(len)) != len)
        return false;
    *out = s ? std::string(s, static_cast<std::size_t>(len)) : std::string();
    return true;
}

bool TreeReader::read(plist_t p, int depth, Node* out)
{
    if (depth > kMaxPlistDepth) {
        m_tooDeep = true;
        return false;
    }
    if (!p)
        return false;
    const plist_type type = plist_get_node_type(p);
    if (m_elements) {
        const XmlElement* e = next(depth);
        if (!e)
            return false;
        switch (e->kind) {
        case XmlElement::Dict:
            return type == PLIST_ARRAY && readXmlDict(p, depth, out);
        case XmlElement::Key:
        case XmlElement::EmptyKey:
            // Where a value belongs, the library reads a key as a string.
            if (type != PLIST_STRING)
                return false;
            break;
        case XmlElement::Value:
            if (type == PLIST_DICT)
                return false;
            break;
        }
    }
    switch (type) {
    case PLIST_DICT:
        return readDict(p, depth, out);
    case PLIST_ARRAY:
        return readArray(p, depth, out);
    case PLIST_STRING: {
        std::string s;
        if (!text(p, &s))
            return false;
        *out = Node::string(std::move(s));
        return true;
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(p, &v);
        *out = Node::integer(static_cast<int64_t>(v));
        return true;
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(p, &v);
        *out = Node::real(v);
        return true;
    }
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(p, &v);
        *out = Node::boolean(v != 0);
        return true;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(p, &sec, &usec);
        *out = Node::date(static_cast<double>(sec) + static_cast<double>(usec) / 1e6);
        return true;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t len = 0;
        plist_get_data_val(p, &bytes, &len);
        *out = Node::data(bytes ? std::string(bytes, static_cast<std::size_t>(len)) : std::string());
        std::free(bytes);
        return true;
    }
    default:
        return false;
    }
}

bool TreeReader::readDict(plist_t p, int depth, Node* out)
{
    const uint32_t size = plist_dict_get_size(p);
    std::vector<std::string> keys;
    std::vector<Node> values;
    keys.reserve(size);
    values.reserve(size);
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(p, &it);
    if (!it)
        return false;
    bool ok = true;
    for (;;) {
        char* key = nullptr;
        plist_t val = nullptr;
        plist_dict_next_item(p, it, &key, &val);
        if (!val) {
            std::free(key);
            break;
        }
        values.emplace_back();
        ok = key && read(val, depth + 1, &values.back());
        if (ok)
            keys.emplace_back(key);
        std::free(key);
        if (!ok)
            break;
    }
    std::free(it);
    if (!ok)
        return false;
    // A key the binary form repeats keeps its first place and takes the
    // last value, as the XML reader has it.
    *out = Node::dict(std::move(keys), std::move(values));
    return true;
}

// Calls `visit` with each item of the array `p` in turn, until it returns
// false. libplist finds an array's item by index by walking the items
// before it; its iterator steps from one to the next. False when `visit`
// did, or the array cannot be walked.
template <typename Visit>
bool ForEachItem(plist_t p, Visit&& visit)
{
    plist_array_iter it = nullptr;
    plist_array_new_iter(p, &it);
    if (!it)
        return false;
    bool ok = true;
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(p, it, &item);
        if (!item)
            break;
        ok = visit(item);
        if (!ok)
            break;
    }
    std::free(it);
    return ok;
}

// An XML dictionary, which the library read as an array of its keys and
// values in turn. As the library reads the form: a key must be a key
// element that is not empty, a key with no value after it at the end is
// dropped, and a key element where a value belongs is a string.
bool TreeReader::readXmlDict(plist_t p, int depth, Node* out)
{
    const uint32_t size = plist_array_get_size(p);
    std::vector<std::string> keys;
    std::vector<Node> values;
    keys.reserve(size / 2);
    values.reserve(size / 2);
    std::string key;
    bool keyRead = false;
    const bool ok = ForEachItem(p, [&](plist_t item) {
        if (!keyRead) {
            const XmlElement* e = next(depth + 1);
            keyRead = e && e->kind == XmlElement::Key && text(item, &key);
            return keyRead;
        }
        keyRead = false;
        values.emplace_back();
        if (!read(item, depth + 1, &values.back()))
            return false;
        keys.push_back(std::move(key));
        return true;
    });
    if (!ok)
        return false;
    *out = Node::dict(std::move(keys), std::move(values));
    return true;
}

bool TreeReader::readArray(plist_t p, int depth, Node* out)
{
    Node a = Node::array();
    a.reserve(plist_array_get_size(p));
    const bool ok = ForEachItem(p, [&](plist_t item) {
        Node child;
        if (!read(item, depth + 1, &child))
            return false;
        a.append(std::move(child));
        return true;
    });
    if (!ok)
        return false;
    *out = std::move(a);
    return true;
}

// libplist's XML reader builds each dictionary with plist_dict_set_item,
// which looks the key up in a table of 4,096 fixed chains under an unkeyed
// hash and moves a repeated key's entry by walking the entries before it:
// keys chosen to share a chain, or repeated, make it quadratic (200,000 of
// them took minutes). So it is handed no dictionary: `out` gets the input
// with each dictionary element renamed an array and each key a string (what
// the library makes of a key where a value belongs), and `elements` gets
// every element but plist in document order, so that TreeReader can build
// the dictionaries itself. A start and an end tag that differ in whether
// they name a dictionary or a key are refused, as the library refuses
// mismatched tags, so that renaming one cannot hide it.
//
// libplist frees a tree by recursion, once per nesting level; refuse XML
// that nests deeper than we accept before it gets there. Nesting is counted
// as XML counts it: every element that is not empty (with attributes and
// white space in its tag or not), comments, CDATA sections, processing
// instructions and the document type skipped. Elements of any name count,
// which bounds the dictionaries and arrays from above (the plist element and
// a key or value inside the deepest container add two). Tags whose quoted
// values hold '<' or '>', a document type with an internal subset and
// unmatched end tags are refused, so that no reading of the tags nests
// deeper than this one. A raw NUL is not XML; a run of them may end the
// input.
//
// The estimate: an object for each element, the text of each element that
// holds no other twice (the library's value and ours), a record for each
// piece a comment or CDATA section cuts a text into, the renamed copy and
// the elements, and the library's transient copies of the longest text.
ParseStatus prepareXml(const std::string& b, ParseWork& work, std::string& out, std::vector<XmlElement>& elements)
{
    std::size_t end = b.size();
    while (end > 0 && b[end - 1] == '\0')
        --end;
    if (std::memchr(b.data(), '\0', end))
        return ParseStatus::Malformed;
    Budget budget(b.size(), work);
    auto startsWith = [&](std::size_t at, const char* text) {
        const std::size_t n = std::strlen(text);
        return at + n <= end && b.compare(at, n, text) == 0;
    };
    auto skipPast = [&](std::size_t& at, const char* close) {
        const std::size_t found = b.find(close, at);
        if (found == std::string::npos || found + std::strlen(close) > end)
            return false;
        at = found + std::strlen(close);
        return true;
    };
    // Room for the input with each renamed tag three bytes longer at most
    // (a key of six bytes, "<key/>", becomes one of nine).
    out.clear();
    out.reserve(b.size() + end / 2);
    std::size_t copied = 0;
    auto rename = [&](std::size_t at, std::size_t length, const char* name) {
        out.append(b, copied, at - copied);
        out += name;
        copied = at + length;
    };
    // Whether each open element names a dictionary or a key.
    std::vector<XmlElement::Kind> open;
    bool parentHasChild = true;
    std::size_t leafText = std::string::npos;
    uint64_t longestText = 0;
    int depth = 0;
    std::size_t i = 0;
    for (;;) {
        const std::size_t lt = b.find('<', i);
        if (lt == std::string::npos || lt >= end)
            break;
        i = lt + 1;
        ++work.visited;
        if (startsWith(i, "!--") || startsWith(i, "![CDATA[")) {
            if (!skipPast(i, b[i + 1] == '-' ? "-->" : "]]>"))
                return ParseStatus::Malformed;
            if (!budget.charge(kTextPartBytes))
                return ParseStatus::TooCostly;
            continue;
        }
        if (startsWith(i, "?")) {
            if (!skipPast(i, "?>"))
                return ParseStatus::Malformed;
            continue;
        }
        std::size_t j = i;
        char quote = 0;
        for (; j < end; ++j) {
            const char c = b[j];
            if (quote) {
                if (c == quote)
                    quote = 0;
                else if (c == '<' || c == '>')
                    return ParseStatus::Malformed;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '<') {
                return ParseStatus::Malformed;
            } else if (c == '>') {
                break;
            }
        }
        if (j >= end)
            return ParseStatus::Malformed;
        const bool declaration = b[i] == '!';
        const bool closing = b[i] == '/';
        const bool empty = b[j - 1] == '/';
        if (declaration && std::memchr(b.data() + i, '[', j - i))
            return ParseStatus::Malformed;
        const std::size_t tagEnd = j + 1;
        if (declaration) {
            i = tagEnd;
            continue;
        }
        const std::size_t nameAt = closing ? i + 1 : i;
        std::size_t nameEnd = nameAt;
        while (nameEnd < j && !std::strchr(" \t\r\n/", b[nameEnd]))
            ++nameEnd;
        const std::string_view name(b.data() + nameAt, nameEnd - nameAt);
        const XmlElement::Kind kind = name == "dict" ? XmlElement::Dict : name == "key" ? XmlElement::Key
                                                                                          : XmlElement::Value;
        if (kind == XmlElement::Dict)
            rename(nameAt, name.size(), "array");
        else if (kind == XmlElement::Key)
            rename(nameAt, name.size(), "string");
        i = tagEnd;
        if (closing) {
            if (open.empty())
                return ParseStatus::Malformed;
            if (open.back() != kind)
                return ParseStatus::Malformed;
            open.pop_back();
            --depth;
            if (leafText != std::string::npos) {
                const uint64_t text = lt - leafText;
                longestText = std::max(longestText, text);
                if (!budget.charge(2 * (text + kBlockBytes)))
                    return ParseStatus::TooCostly;
            }
            leafText = std::string::npos;
            parentHasChild = true;
            continue;
        }
        if (name != "plist") {
            const XmlElement::Kind recorded = kind == XmlElement::Key && empty ? XmlElement::EmptyKey : kind;
            elements.push_back({static_cast<uint16_t>(depth), recorded});
            if (!budget.charge(kObjectBytes + (parentHasChild ? 0 : kChildListBytes)))
                return ParseStatus::TooCostly;
        }
        parentHasChild = empty;
        leafText = empty ? std::string::npos : tagEnd;
        if (empty)
            continue;
        if (++depth > kMaxPlistDepth + 2)
            return ParseStatus::TooDeep;
        open.push_back(kind);
    }
    out.append(b, copied, std::string::npos);
    if (!budget.charge(out.size() + 2 * elements.size() * sizeof(XmlElement) + 2 * (longestText + kBlockBytes)))
        return ParseStatus::TooCostly;
    return ParseStatus::Parsed;
}

uint64_t readBE(const unsigned char* p, unsigned n)
{
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// libplist's binary parser recurses once per nesting level and parses an
// object again each time it is referred to, so a small hostile file can
// exhaust the stack or multiply the work and the memory. Walk the object
// graph here first, iteratively and with every offset checked: refuse
// nesting deeper than kMaxPlistDepth and graphs whose expansion the budget
// does not hold (an object for each reference, its text or data twice: the
// library's copy and ours). Each object is charged when its reference is
// met, so the walk itself holds no more than the budget allows.
ParseStatus binaryWithinBounds(const std::string& bytes, ParseWork& work)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint64_t size = bytes.size();
    if (size < 8 + 32)
        return ParseStatus::Malformed;
    const unsigned char* trailer = b + size - 32;
    const unsigned offSize = trailer[6];
    const unsigned refSize = trailer[7];
    const uint64_t count = readBE(trailer + 8, 8);
    const uint64_t top = readBE(trailer + 16, 8);
    const uint64_t table = readBE(trailer + 24, 8);
    if (offSize < 1 || offSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count)
        return ParseStatus::Malformed;
    if (table < 8 || table > size - 32 || count > (size - 32 - table) / offSize)
        return ParseStatus::Malformed;

    struct Item {
        uint64_t object;
        int depth;
    };
    Budget budget(bytes.size(), work);
    if (!budget.charge(kObjectBytes))
        return ParseStatus::TooCostly;
    std::vector<Item> stack{{top, 0}};
    uint64_t largestData = 0;
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        ++work.visited;
        if (item.depth > kMaxPlistDepth)
            return ParseStatus::TooDeep;
        const uint64_t at = readBE(b + table + item.object * offSize, offSize);
        if (at < 8 || at >= table)
            return ParseStatus::Malformed;
        const unsigned marker = b[at];
        const unsigned kind = marker >> 4;
        const bool container = kind == 0xA || kind == 0xC || kind == 0xD;
        const bool text = kind == 0x5 || kind == 0x6;
        const bool data = kind == 0x4;
        if (!container && !text && !data)
            continue; // another scalar; libplist checks its own bounds
        uint64_t len = marker & 0x0f;
        uint64_t refs = at + 1;
        if (len == 0x0f) {
            if (refs >= table || (b[refs] >> 4) != 0x1)
                return ParseStatus::Malformed;
            const unsigned n = 1u << (b[refs] & 0x0f);
            if (n > 8 || refs + 1 + n > table)
                return ParseStatus::Malformed;
            len = readBE(b + refs + 1, n);
            refs += 1 + n;
        }
        if (data) {
            if (len > table - refs)
                return ParseStatus::Malformed;
            largestData = std::max(largestData, len);
            if (!budget.charge(2 * (len + kBlockBytes)))
                return ParseStatus::TooCostly;
            continue;
        }
        if (text) {
            // A NUL inside a string or key trips an assertion in libplist's
            // accessors; such a file is refused as malformed.
            const uint64_t unit = kind == 0x6 ? 2 : 1;
            if (len > (table - refs) / unit)
                return ParseStatus::Malformed;
            if (!budget.charge(unit == 2 ? len * kUtf16UnitBytes + 2 * kBlockBytes : 2 * (len + kBlockBytes)))
                return ParseStatus::TooCostly;
            for (uint64_t i = 0; i < len; ++i) {
                if (readBE(b + refs + i * unit, static_cast<unsigned>(unit)) == 0)
                    return ParseStatus::Malformed;
            }
            continue;
        }
        const uint64_t entries = kind == 0xD ? 2 * len : len;
        if (len > table || entries > (table - refs) / refSize)
            return ParseStatus::Malformed;
        if (entries == 0)
            continue;
        if (!budget.charge(kChildListBytes + entries * kObjectBytes))
            return ParseStatus::TooCostly;
        for (uint64_t i = 0; i < entries; ++i) {
            const uint64_t child = readBE(b + refs + i * refSize, refSize);
            if (child >= count)
                return ParseStatus::Malformed;
            stack.push_back({child, item.depth + 1});
        }
    }
    // plist_get_data_val hands over a copy of one data object at a time,
    // which ours is made from.
    if (!budget.charge(largestData + kBlockBytes))
        return ParseStatus::TooCostly;
    return ParseStatus::Parsed;
}

// Through a libplist tree: linear in the nodes for XML, but building the
// tree is not (plist_dict_set_item looks each key up among those before it),
// nor is libplist's binary writer.
std::string ThroughLibrary(const Node& root, Format format)
{
    Owned lib(toLib(root, 0));
    if (!lib)
        return std::string();
    char* out = nullptr;
    uint32_t len = 0;
    if (format == Format::Xml)
        plist_to_xml(static_cast<plist_t>(lib.get()), &out, &len);
    else
        plist_to_bin(static_cast<plist_t>(lib.get()), &out, &len);
    if (!out)
        return std::string();
    std::string bytes(out, len);
    if (format == Format::Xml)
        plist_to_xml_free(out);
    else
        plist_to_bin_free(out);
    return bytes;
}

} // namespace

std::string ToBytes(const Node& root, Format format)
{
    return format == Format::Binary ? binary::Write(root) : ThroughLibrary(root, Format::Xml);
}

namespace library {

std::string WriteBinary(const Node& root)
{
    return ThroughLibrary(root, Format::Binary);
}

} // namespace library

bool WriteFile(const Node& root, const std::string& path, Format format)
{
    const std::string bytes = ToBytes(root, format);
    if (bytes.empty())
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        qCWarning(lcPlist) << "cannot create" << BaseName(path).c_str();
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

namespace {

void LogRefusal(const ParseWork& work, std::size_t inputBytes)
{
    switch (work.status) {
    case ParseStatus::TooLarge:
        qCWarning(lcPlist, "property list refused: %zu bytes, more than the %zu accepted", inputBytes,
                  kMaxPlistBytes);
        break;
    case ParseStatus::TooDeep:
        qCWarning(lcPlist, "property list refused: nested deeper than %d levels", kMaxPlistDepth);
        break;
    case ParseStatus::TooCostly:
        qCWarning(lcPlist, "property list refused: decoding its %zu bytes would take more than the %zu MiB allowed",
                  inputBytes, DecodeBudget(inputBytes) >> 20);
        break;
    default:
        break;
    }
}

Node Parse(const std::string& bytes, ParseWork& work)
{
    if (bytes.size() > kMaxPlistBytes) {
        work.status = ParseStatus::TooLarge;
        return Node();
    }
    work.status = ParseStatus::Malformed;
    if (bytes.size() < 8)
        return Node();
    const bool binary = plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0;
    plist_t raw = nullptr;
    std::vector<XmlElement> elements;
    if (binary) {
        work.status = binaryWithinBounds(bytes, work);
        if (work.status != ParseStatus::Parsed)
            return Node();
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    } else {
        std::string renamed;
        work.status = prepareXml(bytes, work, renamed, elements);
        if (work.status != ParseStatus::Parsed)
            return Node();
        plist_from_xml(renamed.data(), static_cast<uint32_t>(renamed.size()), &raw);
    }
    Owned lib(raw);
    Node out;
    TreeReader reader(binary ? nullptr : &elements);
    if (!reader.read(raw, 0, &out)) {
        work.status = reader.tooDeep() ? ParseStatus::TooDeep : ParseStatus::Malformed;
        return Node();
    }
    return out;
}

} // namespace

Node FromBytes(const std::string& bytes, ParseWork* work)
{
    ParseWork ignored;
    ParseWork& done = work ? *work : ignored;
    done = ParseWork();
    Node out = Parse(bytes, done);
    LogRefusal(done, bytes.size());
    return out;
}

Node FromFile(const std::string& path, ParseWork* work)
{
    ParseWork ignored;
    ParseWork& done = work ? *work : ignored;
    done = ParseWork();
    done.status = ParseStatus::Unreadable;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return Node();
    std::string bytes;
    // Room for the whole file at once, so that the bytes are not held twice
    // while they grow.
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && st.st_size > 0)
        bytes.reserve(std::min<std::size_t>(std::size_t(st.st_size), kMaxPlistBytes + 1));
    char buf[65536];
    std::size_t n;
    bool tooLarge = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (bytes.size() + n > kMaxPlistBytes) {
            tooLarge = true;
            break;
        }
        bytes.append(buf, n);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (tooLarge) {
        done.status = ParseStatus::TooLarge;
        qCWarning(lcPlist) << "property list too large:" << BaseName(path).c_str();
        return Node();
    }
    if (failed)
        return Node();
    return FromBytes(bytes, &done);
}

} // namespace plist
