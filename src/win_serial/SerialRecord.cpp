/*
 * Creates, frees and prints the buffered property records. The two copy functions allocate a value
 * buffer and tag it with size and type; SerialFreeValue gives the buffer back. SerialValueText
 * picks a C type from the tag and goes through FormatAs, which reads the bytes with ReadAs and
 * prints them with Format. Size and type must therefore agree, or the text comes out empty.
 */
#include "src/win_serial/IBaseSerial.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool SerialCopyValue(SerialPropertyRecord& record, const char* name,
                     const void* bytes, uint32_t size, SerialDataType type)
{
    // A null bytes pointer is accepted when size is 0; the record then holds a null value.
    if (!name || (size && !bytes))
        return false;
    void* copy = nullptr;
    if (size) {
        copy = std::malloc(size);
        if (!copy)
            return false;
        std::memcpy(copy, bytes, size);
    }
    // The fields change only after the allocation succeeded. An old value pointer is overwritten
    // without being freed, so pass a fresh record.
    record.name = name;
    record.value = copy;
    record.size = size;
    record.type = type;
    return true;
}

bool SerialCopyString(SerialPropertyRecord& record, const char* name, const char* value)
{
    if (!name)
        return false;
    if (!value)
        value = "";
    const size_t length = std::strlen(value);
    // The stored size is length + 1 and must fit 32 bits: the longest accepted string has
    // UINT32_MAX - 1 bytes. One more would wrap the size to 0, and SerialFreeValue would then skip
    // the buffer.
    if (length >= UINT32_MAX)
        return false;
    // calloc gives the zeroed buffer, so the copy ends with its NUL.
    void* copy = std::calloc(length + 1, 1);
    if (!copy)
        return false;
    std::memcpy(copy, value, length);
    record.name = name;
    record.value = copy;
    record.size = static_cast<uint32_t>(length + 1);
    record.type = SERIAL_STRING;
    return true;
}

void SerialFreeValue(SerialPropertyRecord& record)
{
    if (record.value && record.size)
        std::free(record.value);
    // Clearing makes a second call on this record harmless, but copies of the record still hold
    // the old pointer.
    record.value = nullptr;
    record.size = 0;
}

namespace {

template <typename T>
bool ReadAs(const SerialPropertyRecord& record, T& out)
{
    if (!record.value || record.size != sizeof(T))
        return false;
    // memcpy reads the untyped buffer without alignment or aliasing concerns.
    std::memcpy(&out, record.value, sizeof(T));
    return true;
}

// snprintf into a string grown to whatever the text needs, so a huge double
// is written whole instead of being cut at a fixed buffer.
template <typename... Args>
std::string Format(const char* format, Args... args)
{
    char small[64];
    const int needed = std::snprintf(small, sizeof small, format, args...);
    if (needed < 0)
        return std::string();
    // snprintf returns the length without the NUL, so 63 characters still fit here. At 64 the text
    // is printed again into 65 bytes and the NUL is cut off; the largest double needs 316
    // characters.
    if (static_cast<size_t>(needed) < sizeof small)
        return std::string(small, static_cast<size_t>(needed));
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(&text[0], text.size(), format, args...);
    text.resize(static_cast<size_t>(needed));
    return text;
}

// Stored fixes how many bytes are read, Shown what the format expects. An int8 of -5 is read as
// one byte, widened to int and printed by "%d" as "-5".
template <typename Stored, typename Shown>
std::string FormatAs(const SerialPropertyRecord& record, const char* format)
{
    Stored v;
    if (!ReadAs(record, v))
        return std::string();
    return Format(format, static_cast<Shown>(v));
}

} // namespace

std::string SerialValueText(const SerialPropertyRecord& record)
{
    switch (record.type) {
    case SERIAL_BOOL: {
        unsigned char b;
        if (!ReadAs(record, b))
            return std::string();
        return b ? "1" : "0";
    }
    case SERIAL_INT8: return FormatAs<signed char, int>(record, "%d");
    case SERIAL_UINT8: return FormatAs<unsigned char, unsigned int>(record, "%u");
    case SERIAL_INT16: return FormatAs<short, int>(record, "%d");
    case SERIAL_UINT16: return FormatAs<unsigned short, unsigned int>(record, "%u");
    case SERIAL_INT32: return FormatAs<int, int>(record, "%d");
    case SERIAL_UINT32: return FormatAs<unsigned int, unsigned int>(record, "%u");
    case SERIAL_INT64: return FormatAs<long long, long long>(record, "%lld");
    case SERIAL_UINT64: return FormatAs<unsigned long long, unsigned long long>(record, "%llu");
    case SERIAL_FLOAT: return FormatAs<float, double>(record, "%lf");
    case SERIAL_DOUBLE: return FormatAs<double, double>(record, "%lf");
    case SERIAL_STRING:
        if (!record.value || !record.size)
            return std::string();
        // The copy always ends with a NUL; stop there even if bytes follow.
        return std::string(static_cast<const char*>(record.value),
                           strnlen(static_cast<const char*>(record.value), record.size));
    default:
        return std::string();
    }
}
