#include "src/country/CountryCode.h"

#include <cstring>

namespace {

// Constant-initialised view of the rows, so the lookups need no constructed
// object and work at any point of the process's life.
struct CountryLiteral
{
    const char* mcc;
    const char* country;
    const char* area;
};

constexpr CountryLiteral kRows[] = {
#define COUNTRY_ROW(mcc, country, area, chineseName, englishName) {mcc, country, area},
#include "src/country/CountryRows.inc"
#undef COUNTRY_ROW
};

static_assert(sizeof(kRows) / sizeof(kRows[0]) == 255, "the country table has 255 rows");

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

} // namespace

std::string CCountryCode::Country2Area(const char* country)
{
    if (!country || std::strlen(country) < 2 || !IsUpper(country[0]) || !IsUpper(country[1]))
        return std::string();
    for (const CountryLiteral& row : kRows) {
        if (row.country[0] == country[0] && row.country[1] == country[1])
            return row.area;
    }
    return std::string();
}

std::string CCountryCode::MCC2Area(const char* mcc)
{
    if (!mcc || std::strlen(mcc) < 3 || !IsDigit(mcc[0]) || !IsDigit(mcc[1]) || !IsDigit(mcc[2]))
        return std::string();
    // Table order decides where one MCC stands on two rows: the first wins.
    for (const CountryLiteral& row : kRows) {
        if (std::strncmp(row.mcc, mcc, 3) == 0)
            return row.area;
    }
    return std::string();
}

void CCountryCode::EraseArea(std::string& number)
{
    // The search for "+" stops at an embedded NUL, as a C-string reader would.
    const std::size_t end = number.find('\0');
    const std::size_t plus = number.find('+');
    if (plus == std::string::npos || (end != std::string::npos && plus > end))
        return;

    const std::size_t q = plus + 1;
    std::size_t best = 0;
    for (const CountryLiteral& row : kRows) {
        const char* code = row.area + 1; // every area is "+" and digits
        const std::size_t n = std::strlen(code);
        if (n > best && number.compare(q, n, code) == 0)
            best = n;
    }
    if (best == 0 || q + best >= number.size())
        return;
    number.erase(0, q + best);
}
