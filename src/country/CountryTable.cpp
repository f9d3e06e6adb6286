#include "src/country/CountryTable.h"

// Filled from the same rows as the lookups of CCountryCode, so the two
// cannot disagree; the count is checked where those rows are expanded.
tagCountryCode g_CountryCode[kCountryCodeCount] = {
#define COUNTRY_ROW(mcc, country, area, chineseName, englishName) \
    {mcc, country, area, chineseName, englishName},
#include "src/country/CountryRows.inc"
#undef COUNTRY_ROW
};
