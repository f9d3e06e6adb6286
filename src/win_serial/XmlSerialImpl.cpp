/*
 * Builds and reads an XML tree through two cursors: beginning an item pushes the element that the
 * following property calls work on, and ending it returns to the parent. Wide, unsigned 32-bit and
 * floating values are formatted and passed to WriteString_Property, while readers parse the text
 * that Attribute finds on the top of the read stack. Both stacks hold bare pointers into the
 * document, so they must be emptied whenever it is deleted. Nothing reaches the disk before
 * SaveToFile, and LoadFromFile replaces the whole tree.
 */
#include "src/win_serial/XmlSerialImpl.h"

#include "src/win_serial/SerialFile.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Encodes without checking: the caller must have ruled out surrogates and values above U+10FFFF,
// as XmlSafeText does. U+00E9 takes the second branch: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Surrogates are not tested here because the decoder in XmlSafeText rejects them before a code
// point exists.
bool XmlAllows(uint32_t cp)
{
    if (cp < 0x20)
        return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    return cp != 0xFFFE && cp != 0xFFFF;
}

// The text as XML 1.0 can carry it. TinyXML copies bytes of 0x80 and above
// unchecked and writes C0 controls as character references that XML 1.0
// forbids, so both are settled here: a malformed UTF-8 sequence (its maximal
// valid prefix) becomes one U+FFFD, and forbidden characters are dropped.
std::string XmlSafeText(const char* text)
{
    std::string out;
    if (!text)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            if (XmlAllows(lead))
                out += static_cast<char>(lead);
            ++p;
            continue;
        }
        // Lengths and the allowed range of the second byte, which excludes
        // overlong forms, surrogates and code points above U+10FFFF.
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        uint32_t cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2; cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3; cp = lead & 0x0F;
            // The narrowed bounds put the extremes at E0 A0 80 = U+0800, ED 9F BF = U+D7FF, F0 90
            // 80 80 = U+10000 and F4 8F BF BF = U+10FFFF.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4; cp = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        // Length 0 means the byte cannot start a sequence: a stray continuation byte, C0, C1, or
        // F5 and above. Each such byte gets its own replacement character.
        if (!length) {
            out += "\xEF\xBF\xBD";
            ++p;
            continue;
        }
        int taken = 1;
        for (; taken < length; ++taken) {
            // This cannot run past the end of the text: the terminating zero is below every lower
            // bound, so the loop breaks on it.
            const unsigned char c = p[taken];
            const unsigned char lo = taken == 1 ? low : 0x80;
            const unsigned char hi = taken == 1 ? high : 0xBF;
            if (c < lo || c > hi)
                break;
            // E4 BE 8B goes from 0x4 to 0x13E to 0x4F8B, six bits at a time.
            cp = (cp << 6) | (c & 0x3F);
        }
        if (taken < length) {
            out += "\xEF\xBF\xBD";
        } else if (XmlAllows(cp)) {
            AppendUtf8(out, cp);
        }
        // Only the accepted bytes are skipped, so the byte that broke a sequence is examined again
        // as a new lead: E4 BE 41 gives one U+FFFD and then "A". As taken is at least 1, the loop
        // always advances.
        p += taken;
    }
    return out;
}

// Walks from parent's first child element named name towards the index-th
// of that name, stopping at the last one; null when there is none. *reached
// (when set) tells whether the index-th itself was reached; a negative index
// stops at the first.
TiXmlElement* NthChildElement(TiXmlNode* parent, const char* name, int index, bool* reached)
{
    TiXmlElement* current = parent->FirstChildElement(name);
    // Widened before the subtraction so that the smallest int cannot overflow. Index 2 starts at 1
    // and moves two siblings on before the count drops below zero; index 0 starts at -1 and stays
    // on the first.
    long long countdown = static_cast<long long>(index) - 1;
    while (current && countdown >= 0) {
        TiXmlElement* next = current->NextSiblingElement(name);
        if (!next)
            break;
        current = next;
        --countdown;
    }
    // With three children and index 5 the walk stops on the third with countdown at 2, so reached
    // is false although an element is returned.
    if (reached)
        *reached = current && countdown < 0;
    return current;
}

// Closes the item open on stack: false when none is open.
bool CloseItem(std::stack<TiXmlElement*>& stack)
{
    // Popping only moves the cursor back to the parent; the element stays in the document.
    if (stack.empty())
        return false;
    stack.pop();
    return true;
}

} // namespace

CXmlSerialImpl::CXmlSerialImpl()
    : m_doc(new TiXmlDocument)
{
}

CXmlSerialImpl::~CXmlSerialImpl()
{
    FreeXmlDoc();
}

// Deleting the document frees the elements the stacks point to, so the stacks are cleared with it.
// With m_doc null, beginning an item or saving fails until a new document is set.
void CXmlSerialImpl::FreeXmlDoc()
{
    delete m_doc;
    m_doc = nullptr;
    m_readStack = {};
    m_writeStack = {};
}

bool CXmlSerialImpl::WriteItemBegin(const char* name, int index)
{
    if (!name || !m_doc)
        return false;
    // TinyXML inserts a copy of this node, so the stack must hold the pointer the insert call
    // returns, never the address of this local.
    const TiXmlElement prepared(name);
    TiXmlNode* inserted = nullptr;
    if (m_writeStack.empty()) {
        inserted = m_doc->InsertEndChild(prepared);
    } else {
        TiXmlElement* parent = m_writeStack.top();
        TiXmlElement* before = nullptr;
        // -1 has to bypass the search: NthChildElement reports the first child as reached for a
        // negative index, and the new element would land in front of it instead of at the end.
        if (index != -1) {
            bool reached = false;
            TiXmlElement* current = NthChildElement(parent, name, index, &reached);
            if (reached)
                before = current;
        }
        inserted = before ? parent->InsertBeforeChild(before, prepared)
                          : parent->InsertEndChild(prepared);
    }
    TiXmlElement* element = inserted ? inserted->ToElement() : nullptr;
    if (!element)
        return false;
    m_writeStack.push(element);
    return true;
}

bool CXmlSerialImpl::WriteItemEnd()
{
    return CloseItem(m_writeStack);
}

bool CXmlSerialImpl::WriteBool_Property(const char* name, bool value)
{
    if (!name || m_writeStack.empty())
        return false;
    // ReadBool_Property compares with exactly "true", so this spelling has to match it; "1" or
    // "True" would read as false.
    m_writeStack.top()->SetAttribute(name, value ? "true" : "false");
    return true;
}

bool CXmlSerialImpl::WriteInt8_Property(const char* name, signed char value)
{
    return WriteInt32_Property(name, value);
}

bool CXmlSerialImpl::WriteUInt8_Property(const char* name, unsigned char value)
{
    return WriteInt32_Property(name, value);
}

bool CXmlSerialImpl::WriteInt16_Property(const char* name, short value)
{
    return WriteInt32_Property(name, value);
}

bool CXmlSerialImpl::WriteUInt16_Property(const char* name, unsigned short value)
{
    return WriteInt32_Property(name, value);
}

bool CXmlSerialImpl::WriteInt32_Property(const char* name, int value)
{
    if (!name || m_writeStack.empty())
        return false;
    m_writeStack.top()->SetAttribute(name, value);
    return true;
}

bool CXmlSerialImpl::WriteUInt32_Property(const char* name, unsigned int value)
{
    // Takes the 64-bit route because the int attribute setter would turn 4294967295 into -1.
    return WriteUInt64_Property(name, value);
}

bool CXmlSerialImpl::WriteInt64_Property(const char* name, long long value)
{
    // The longest values, -9223372036854775808 and 18446744073709551615, take 20 characters plus
    // the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%lld", value);
    return WriteString_Property(name, text);
}

bool CXmlSerialImpl::WriteUInt64_Property(const char* name, unsigned long long value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llu", value);
    return WriteString_Property(name, text);
}

bool CXmlSerialImpl::WriteFloat_Property(const char* name, float value)
{
    // Widening to double is exact, but the text keeps six decimals, so 0.0000001 is stored as
    // 0.000000 and reads back as zero.
    return WriteDouble_Property(name, value);
}

bool CXmlSerialImpl::WriteDouble_Property(const char* name, double value)
{
    // "%lf" of a large magnitude runs to hundreds of digits; size the text
    // to it rather than cutting it.
    const int needed = std::snprintf(nullptr, 0, "%lf", value);
    if (needed < 0)
        return false;
    // The extra byte is for the terminator snprintf writes, and is trimmed below: 1.5 needs 8
    // characters, "1.500000", in a buffer of 9.
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(&text[0], text.size(), "%lf", value);
    text.resize(static_cast<size_t>(needed));
    return WriteString_Property(name, text.c_str());
}

bool CXmlSerialImpl::WriteString_Property(const char* name, const char* value)
{
    if (!name || m_writeStack.empty())
        return false;
    // A null value is stored as an empty attribute, since XmlSafeText returns an empty string for
    // it.
    m_writeStack.top()->SetAttribute(name, XmlSafeText(value).c_str());
    return true;
}

bool CXmlSerialImpl::ReadItemBegin(const char* name, int index)
{
    if (!name || !m_doc)
        return false;
    TiXmlNode* parent = m_readStack.empty() ? static_cast<TiXmlNode*>(m_doc) : m_readStack.top();
    // When there are fewer children this yields the last one, so a false result cannot serve as
    // the end-of-list signal for a caller that counts the index upwards.
    TiXmlElement* current = NthChildElement(parent, name, index, nullptr);
    if (!current)
        return false;
    m_readStack.push(current);
    return true;
}

bool CXmlSerialImpl::ReadItemEnd()
{
    return CloseItem(m_readStack);
}

// The returned pointer belongs to the element and lasts only until that attribute is changed or
// the document is freed. Null covers both a missing attribute and no open item.
const char* CXmlSerialImpl::Attribute(const char* name) const
{
    if (!name || m_readStack.empty())
        return nullptr;
    return m_readStack.top()->Attribute(name);
}

bool CXmlSerialImpl::ReadBool_Property(const char* name)
{
    return ReadString_Property(name) == "true";
}

signed char CXmlSerialImpl::ReadInt8_Property(const char* name)
{
    // Values outside the narrow type wrap instead of saturating: "300" reads as 44.
    return static_cast<signed char>(ReadInt32_Property(name));
}

unsigned char CXmlSerialImpl::ReadUInt8_Property(const char* name)
{
    return static_cast<unsigned char>(ReadInt32_Property(name));
}

short CXmlSerialImpl::ReadInt16_Property(const char* name)
{
    return static_cast<short>(ReadInt32_Property(name));
}

unsigned short CXmlSerialImpl::ReadUInt16_Property(const char* name)
{
    return static_cast<unsigned short>(ReadInt32_Property(name));
}

int CXmlSerialImpl::ReadInt32_Property(const char* name)
{
    const char* text = Attribute(name);
    // atoi's result, without its undefined behaviour on overflow.
    return text ? static_cast<int>(std::strtol(text, nullptr, 10)) : 0;
}

unsigned int CXmlSerialImpl::ReadUInt32_Property(const char* name)
{
    const char* text = Attribute(name);
    unsigned int v = 0;
    if (!text || std::sscanf(text, "%u", &v) != 1)
        return 0;
    return v;
}

long long CXmlSerialImpl::ReadInt64_Property(const char* name)
{
    const char* text = Attribute(name);
    long long v = 0;
    if (!text || std::sscanf(text, "%lld", &v) != 1)
        return 0;
    return v;
}

unsigned long long CXmlSerialImpl::ReadUInt64_Property(const char* name)
{
    const char* text = Attribute(name);
    unsigned long long v = 0;
    if (!text || std::sscanf(text, "%llu", &v) != 1)
        return 0;
    return v;
}

float CXmlSerialImpl::ReadFloat_Property(const char* name)
{
    return static_cast<float>(ReadDouble_Property(name));
}

double CXmlSerialImpl::ReadDouble_Property(const char* name)
{
    const char* text = Attribute(name);
    return text ? std::atof(text) : 0.0;
}

std::string CXmlSerialImpl::ReadString_Property(const char* name)
{
    const char* text = Attribute(name);
    return text ? std::string(text) : std::string();
}

// The object must have been created with new, and must not be touched after this call.
void CXmlSerialImpl::Release()
{
    delete this;
}

bool CXmlSerialImpl::SaveToFile(const char* path)
{
    if (!path || !m_doc)
        return false;
    CSerialFile file(path);
    if (!file.ok())
        return false;
    const bool printedOk = m_doc->SaveFile(file.handle());
    // Close stands first so that the file is closed even when printing failed; the other order
    // would short-circuit past it.
    return file.Close() && printedOk;
}

void CXmlSerialImpl::LoadFromFile(const char* path)
{
    if (!path)
        return;
    FreeXmlDoc();
    // The new document stays in place even if parsing fails, so later calls find a usable m_doc
    // instead of null.
    m_doc = new TiXmlDocument;
    if (!m_doc->LoadFile(path))
        qCWarning(lcSerial) << Q_FUNC_INFO << "cannot parse" << path << m_doc->ErrorDesc();
}
