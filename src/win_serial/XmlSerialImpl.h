#pragma once
// CXmlSerialImpl: the writer behind ".xml" exports, and the one writer with
// a working read side.
//
// Every item becomes an element named after the item, every property an
// attribute of the open item's element (a second write of the same name
// replaces the value). WriteItemBegin(name, k) with k >= 0 inserts the new
// element before the parent's k-th child of that name when there is one and
// appends it otherwise; -1 appends; at top level every element is appended.
// ReadItemBegin(name, k) opens the k-th element of that name in the item
// open for reading, or the last one when there are fewer (-1 and 0: the
// first). Reading and writing keep separate stacks over one document.
//
// String values are made fit for XML 1.0 on the way in: malformed UTF-8
// becomes U+FFFD, and characters XML forbids (C0 controls other than tab,
// LF and CR, U+FFFE, U+FFFF) are dropped. So every saved file is
// well-formed whatever the values held, and reads back to the stored text.
//
// Errors: a null name, or a property or item end with no item open, gives
// false (readers give their default: false, 0, 0.0 or the empty string).
// Ownership: the writer owns its document; elements belong to it.

#include "src/win_serial/IBaseSerial.h"

#include <stack>

class TiXmlDocument;
class TiXmlElement;

class CXmlSerialImpl final : public IBaseSerial
{
public:
    CXmlSerialImpl();
    ~CXmlSerialImpl();
    CXmlSerialImpl(const CXmlSerialImpl&) = delete;
    CXmlSerialImpl& operator=(const CXmlSerialImpl&) = delete;

    bool WriteItemBegin(const char* name, int index) override;
    bool WriteItemEnd() override;
    bool WriteBool_Property(const char* name, bool value) override;
    bool WriteInt8_Property(const char* name, signed char value) override;
    bool WriteUInt8_Property(const char* name, unsigned char value) override;
    bool WriteInt16_Property(const char* name, short value) override;
    bool WriteUInt16_Property(const char* name, unsigned short value) override;
    bool WriteInt32_Property(const char* name, int value) override;
    bool WriteUInt32_Property(const char* name, unsigned int value) override;
    bool WriteInt64_Property(const char* name, long long value) override;
    bool WriteUInt64_Property(const char* name, unsigned long long value) override;
    bool WriteFloat_Property(const char* name, float value) override;
    bool WriteDouble_Property(const char* name, double value) override;
    bool WriteString_Property(const char* name, const char* value) override;

    bool ReadItemBegin(const char* name, int index) override;
    bool ReadItemEnd() override;
    bool ReadBool_Property(const char* name) override;
    signed char ReadInt8_Property(const char* name) override;
    unsigned char ReadUInt8_Property(const char* name) override;
    short ReadInt16_Property(const char* name) override;
    unsigned short ReadUInt16_Property(const char* name) override;
    int ReadInt32_Property(const char* name) override;
    unsigned int ReadUInt32_Property(const char* name) override;
    long long ReadInt64_Property(const char* name) override;
    unsigned long long ReadUInt64_Property(const char* name) override;
    float ReadFloat_Property(const char* name) override;
    double ReadDouble_Property(const char* name) override;
    std::string ReadString_Property(const char* name) override;

    void Release() override;

    // Prints the document to path (no XML declaration, no byte-order mark).
    // Returns false when path is null, the file cannot be created or a write
    // or the close fails; the file is then missing or partial.
    bool SaveToFile(const char* path);

    // Discards the document and both stacks, then parses path for the read
    // side. A null path changes nothing. The outcome is not reported: after
    // a failed load the read side sees an empty or partial document.
    void LoadFromFile(const char* path);

private:
    void FreeXmlDoc();
    const char* Attribute(const char* name) const;

    TiXmlDocument* m_doc = nullptr;
    std::stack<TiXmlElement*> m_readStack;
    std::stack<TiXmlElement*> m_writeStack;
};
