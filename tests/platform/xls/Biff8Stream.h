#pragma once
// Builds BIFF8 workbook streams record by record, for records the writer
// never makes and for lying ones: the crafted workbooks of the reader and
// conversion tests.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace biff {

struct StreamBuilder {
    std::vector<uint8_t> bytes;
    void Record(uint16_t id, const std::vector<uint8_t>& body)
    {
        Put16(id);
        Put16(uint16_t(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    void Put16(uint16_t v)
    {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
};

inline std::vector<uint8_t> Le16(std::initializer_list<uint16_t> words)
{
    std::vector<uint8_t> out;
    for (uint16_t w : words) {
        out.push_back(uint8_t(w));
        out.push_back(uint8_t(w >> 8));
    }
    return out;
}

inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return std::vector<uint8_t>(b); }

inline std::vector<uint8_t> Double(double d)
{
    std::vector<uint8_t> out(8);
    std::memcpy(out.data(), &d, 8);
    return out;
}

// The records of a sheet between its BOF and EOF.
struct Sheet {
    StreamBuilder records;
    void Blank(uint16_t row, uint16_t col) { records.Record(0x0201, Le16({row, col, 15})); }
    void Number(uint16_t row, uint16_t col, double d) { records.Record(0x0203, Le16({row, col, 15}) + Double(d)); }
    // One MERGEDCELLS record: ranges as first row, last row, first column,
    // last column.
    void Merges(const std::vector<std::vector<uint16_t>>& ranges)
    {
        std::vector<uint8_t> body = Le16({uint16_t(ranges.size())});
        for (const auto& m : ranges)
            body = body + Le16({m[0], m[1], m[2], m[3]});
        records.Record(0x00E5, body);
    }
};

// A workbook stream: globals with one BOUNDSHEET entry (named "S") per value
// of entries, the i-th pointing at sheets[entries[i]], then the sheets each
// between a BIFF8 BOF and an EOF. Without entries, one per sheet in order.
inline std::vector<uint8_t> Workbook(const std::vector<Sheet>& sheets, std::vector<size_t> entries = {})
{
    if (entries.empty())
        for (size_t i = 0; i < sheets.size(); ++i)
            entries.push_back(i);
    StreamBuilder s;
    s.Record(0x0809, Le16({0x0600, 0x0005, 0, 0, 0, 0, 0, 0}));
    std::vector<size_t> offsetAt;
    for (size_t i = 0; i < entries.size(); ++i) {
        offsetAt.push_back(s.bytes.size() + 4);
        s.Record(0x0085, Bytes({0, 0, 0, 0, 0, 0, 1, 0, 'S'}));
    }
    s.Record(0x000A, {});
    std::vector<uint32_t> sheetAt;
    for (const Sheet& sheet : sheets) {
        sheetAt.push_back(uint32_t(s.bytes.size()));
        s.Record(0x0809, Le16({0x0600, 0x0010, 0, 0, 0, 0, 0, 0}));
        s.bytes.insert(s.bytes.end(), sheet.records.bytes.begin(), sheet.records.bytes.end());
        s.Record(0x000A, {});
    }
    for (size_t i = 0; i < entries.size(); ++i)
        std::memcpy(&s.bytes[offsetAt[i]], &sheetAt[entries[i]], 4);
    return s.bytes;
}

} // namespace biff
