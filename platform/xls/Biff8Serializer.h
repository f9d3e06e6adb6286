#pragma once
// Lays a workbook out as a BIFF8 workbook stream. Internal to platform/xls.

#include "platform/xls/Workbook.h"

#include <cstdint>
#include <vector>

namespace xlslib_core {

class Biff8Serializer {
public:
    explicit Biff8Serializer(const workbook& book) : m_book(book) {}
    // Appends the whole stream to out; false when the workbook holds more
    // distinct formats than BIFF8 can index.
    bool Write(std::vector<uint8_t>& out);

private:
    const workbook& m_book;
};

} // namespace xlslib_core
