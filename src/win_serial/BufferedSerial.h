#pragma once
// The part the plain-text and vCard writers share: every item becomes a
// property list, appended in the order the items are begun (the pre-order of
// the written tree); every property is appended, as a buffered record, to the
// list of the item begun last. Nesting, item names and indexes are not kept;
// the concrete writer turns the lists into its file in SaveToFile.
//
// Errors: a property written with a null name, or before any item was begun,
// is dropped and reported false; so is one whose copy finds no memory. All
// other writes report true. The read side is inert and answers fixed values.
// Ownership: the writer owns every value copy and frees them on destruction.

#include "src/win_serial/IBaseSerial.h"

#include <list>

template <typename Record>
class TBufferedSerial : public IWriteOnlySerial
{
public:
    using PropertyList = std::list<Record>;

    TBufferedSerial() = default;
    TBufferedSerial(const TBufferedSerial&) = delete;
    TBufferedSerial& operator=(const TBufferedSerial&) = delete;

    bool WriteItemBegin(const char*, int) override
    {
        m_items.emplace_back();
        return true;
    }
    bool WriteItemEnd() override { return true; }

    bool WriteBool_Property(const char* name, bool value) override
    {
        const unsigned char byte = value ? 1 : 0;
        return Append(name, &byte, sizeof byte, SERIAL_BOOL);
    }
    bool WriteInt8_Property(const char* name, signed char value) override
    {
        return Append(name, &value, sizeof value, SERIAL_INT8);
    }
    bool WriteUInt8_Property(const char* name, unsigned char value) override
    {
        return Append(name, &value, sizeof value, SERIAL_UINT8);
    }
    bool WriteInt16_Property(const char* name, short value) override
    {
        return Append(name, &value, sizeof value, SERIAL_INT16);
    }
    bool WriteUInt16_Property(const char* name, unsigned short value) override
    {
        return Append(name, &value, sizeof value, SERIAL_UINT16);
    }
    bool WriteInt32_Property(const char* name, int value) override
    {
        return Append(name, &value, sizeof value, SERIAL_INT32);
    }
    bool WriteUInt32_Property(const char* name, unsigned int value) override
    {
        return Append(name, &value, sizeof value, SERIAL_UINT32);
    }
    bool WriteInt64_Property(const char* name, long long value) override
    {
        return Append(name, &value, sizeof value, SERIAL_INT64);
    }
    bool WriteUInt64_Property(const char* name, unsigned long long value) override
    {
        return Append(name, &value, sizeof value, SERIAL_UINT64);
    }
    bool WriteFloat_Property(const char* name, float value) override
    {
        return Append(name, &value, sizeof value, SERIAL_FLOAT);
    }
    bool WriteDouble_Property(const char* name, double value) override
    {
        return Append(name, &value, sizeof value, SERIAL_DOUBLE);
    }
    bool WriteString_Property(const char* name, const char* value) override
    {
        if (m_items.empty())
            return false;
        Record record;
        if (!SerialCopyString(record, name, value))
            return false;
        m_items.back().push_back(record);
        return true;
    }

    // Nothing to load: the read side of a buffering writer is inert.
    void LoadFromFile(const char*) {}

protected:
    ~TBufferedSerial() { FreeTxtDoc(); }

    // Frees every value copy of both lists; the lists themselves remain.
    void FreeTxtDoc()
    {
        for (std::list<PropertyList>* lists : {&m_readItems, &m_items})
            for (PropertyList& properties : *lists)
                for (Record& record : properties)
                    SerialFreeValue(record);
    }

    // Read side, kept for symmetry with the write side; nothing fills it.
    std::list<PropertyList> m_readItems;
    // One property list per item, in the order the items were begun.
    std::list<PropertyList> m_items;

private:
    bool Append(const char* name, const void* bytes, uint32_t size, SerialDataType type)
    {
        if (m_items.empty())
            return false;
        Record record;
        if (!SerialCopyValue(record, name, bytes, size, type))
            return false;
        m_items.back().push_back(record);
        return true;
    }
};
