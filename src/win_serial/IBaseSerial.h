#pragma once
// The export writer interface and what the buffering writers share.
//
// A data set describes itself to a writer as a tree of named items that
// carry named, typed properties:
//   WriteItemBegin(name, index) opens an item inside the item open at that
//   moment (at top level when none is open); properties go to the open item;
//   WriteItemEnd() closes it. index is a position among same-named siblings,
//   -1 meaning "after all of them"; writers that keep no tree ignore it.
// Names and string values are NUL-terminated UTF-8 byte strings. A bool
// result reports success. The read operations mirror the write operations;
// only the XML writer gives them meaning.
//
// Ownership: a writer that lives on the heap is destroyed with Release();
// the interface has no public destructor. A writer serves one export.
//
// Each concrete writer also offers two non-virtual operations:
//   bool SaveToFile(const char* path)  writes the file from everything written
//                                      so far; true only when the whole file
//                                      was written and closed without error.
//   void LoadFromFile(const char* path) parses a file for the read side (XML
//                                      only; the others do nothing).

#include <cstdint>
#include <string>

// Type codes of the twelve property types, in the order of the write
// operations; stored in the buffered property records.
enum SerialDataType : uint32_t {
    SERIAL_BOOL = 0,
    SERIAL_INT8 = 1,
    SERIAL_UINT8 = 2,
    SERIAL_INT16 = 3,
    SERIAL_UINT16 = 4,
    SERIAL_INT32 = 5,
    SERIAL_UINT32 = 6,
    SERIAL_INT64 = 7,
    SERIAL_UINT64 = 8,
    SERIAL_FLOAT = 9,
    SERIAL_DOUBLE = 10,
    SERIAL_STRING = 11,
};

class IBaseSerial
{
public:
    IBaseSerial() = default;

    virtual bool WriteItemBegin(const char* name, int index) = 0;
    virtual bool WriteItemEnd() = 0;
    virtual bool WriteBool_Property(const char* name, bool value) = 0;
    virtual bool WriteInt8_Property(const char* name, signed char value) = 0;
    virtual bool WriteUInt8_Property(const char* name, unsigned char value) = 0;
    virtual bool WriteInt16_Property(const char* name, short value) = 0;
    virtual bool WriteUInt16_Property(const char* name, unsigned short value) = 0;
    virtual bool WriteInt32_Property(const char* name, int value) = 0;
    virtual bool WriteUInt32_Property(const char* name, unsigned int value) = 0;
    virtual bool WriteInt64_Property(const char* name, long long value) = 0;
    virtual bool WriteUInt64_Property(const char* name, unsigned long long value) = 0;
    virtual bool WriteFloat_Property(const char* name, float value) = 0;
    virtual bool WriteDouble_Property(const char* name, double value) = 0;
    virtual bool WriteString_Property(const char* name, const char* value) = 0;

    virtual bool ReadItemBegin(const char* name, int index) = 0;
    virtual bool ReadItemEnd() = 0;
    virtual bool ReadBool_Property(const char* name) = 0;
    virtual signed char ReadInt8_Property(const char* name) = 0;
    virtual unsigned char ReadUInt8_Property(const char* name) = 0;
    virtual short ReadInt16_Property(const char* name) = 0;
    virtual unsigned short ReadUInt16_Property(const char* name) = 0;
    virtual int ReadInt32_Property(const char* name) = 0;
    virtual unsigned int ReadUInt32_Property(const char* name) = 0;
    virtual long long ReadInt64_Property(const char* name) = 0;
    virtual unsigned long long ReadUInt64_Property(const char* name) = 0;
    virtual float ReadFloat_Property(const char* name) = 0;
    virtual double ReadDouble_Property(const char* name) = 0;
    virtual std::string ReadString_Property(const char* name) = 0;

    // Destroys the writer and frees everything it holds (delete of itself).
    virtual void Release() = 0;

protected:
    // Not virtual: heap writers end through Release(), stack writers through
    // their own destructor.
    ~IBaseSerial() = default;
    IBaseSerial(const IBaseSerial&) = default;
    IBaseSerial& operator=(const IBaseSerial&) = default;
};

// The read side of a writer that only writes (text, vCard, Excel): every
// read answers a fixed value (true for items and bools, 0 for numbers, an
// empty string) and reads nothing.
class IWriteOnlySerial : public IBaseSerial
{
public:
    bool ReadItemBegin(const char*, int) override { return true; }
    bool ReadItemEnd() override { return true; }
    bool ReadBool_Property(const char*) override { return true; }
    signed char ReadInt8_Property(const char*) override { return 0; }
    unsigned char ReadUInt8_Property(const char*) override { return 0; }
    short ReadInt16_Property(const char*) override { return 0; }
    unsigned short ReadUInt16_Property(const char*) override { return 0; }
    int ReadInt32_Property(const char*) override { return 0; }
    unsigned int ReadUInt32_Property(const char*) override { return 0; }
    long long ReadInt64_Property(const char*) override { return 0; }
    unsigned long long ReadUInt64_Property(const char*) override { return 0; }
    float ReadFloat_Property(const char*) override { return 0.0f; }
    double ReadDouble_Property(const char*) override { return 0.0; }
    std::string ReadString_Property(const char*) override { return std::string(); }

protected:
    IWriteOnlySerial() = default;
    ~IWriteOnlySerial() = default;
    IWriteOnlySerial(const IWriteOnlySerial&) = default;
    IWriteOnlySerial& operator=(const IWriteOnlySerial&) = default;
};

// One buffered property: the name, a malloc'ed copy of the value, its size
// in bytes and its SerialDataType code. Numbers and bools are stored as their
// bytes in machine order (a bool as one byte 0 or 1); a string as a zeroed
// buffer of length + 1 bytes, so it always ends with a NUL.
// Copying a record shares the value buffer; destroying one frees only the
// name. The writer holding the records frees each value whose pointer and
// size are both non-zero (SerialFreeValue), once.
struct SerialPropertyRecord {
    std::string name;
    void* value = nullptr;
    uint32_t size = 0;
    uint32_t type = 0;
};

// The records of the text, vCard and Excel writers.
struct TextSerialData : SerialPropertyRecord {};
struct VCFSerialData : SerialPropertyRecord {};
struct ExcelSerialAttr : SerialPropertyRecord {};

// Fills record with a copy of name and a malloc'ed copy of size bytes at
// bytes, tagged type. Returns false (record unchanged) for a null name or
// when memory runs out.
bool SerialCopyValue(SerialPropertyRecord& record, const char* name,
                     const void* bytes, uint32_t size, SerialDataType type);

// As SerialCopyValue for a string: copies value with its terminating NUL
// (length + 1 bytes); a null value is stored as the empty string. Returns
// false for a null name, a string of 4 GiB or more, or no memory.
bool SerialCopyString(SerialPropertyRecord& record, const char* name, const char* value);

// Frees the value buffer when its pointer and size are both non-zero and
// clears both fields.
void SerialFreeValue(SerialPropertyRecord& record);

// The text of a record's value: a string's bytes up to its NUL; a bool as
// "0" or "1"; signed integers "%d"/"%lld"; unsigned "%u"/"%llu"; float and
// double "%lf" (six decimals) at any magnitude. A record whose size does not
// match its type gives the empty text.
std::string SerialValueText(const SerialPropertyRecord& record);
