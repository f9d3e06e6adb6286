/*
 * Compares the lookups with the table row by row and writes only the rows that disagree. One
 * stream serves the three files in turn, so each is closed before the next is opened.
 */
#include "src/country/CountryCode.h"
#include "src/country/CountryTable.h"

#include <fstream>

namespace {

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// {"mcc", "iso", "area", "chinese", "english"}
std::string RowText(const tagCountryCode& row)
{
    return "{" + Quoted(row.strMCC) + ", " + Quoted(row.strCountry) + ", " + Quoted(row.strArea) + ", "
        + Quoted(row.strChineseName) + ", " + Quoted(row.strEnglishName) + "}";
}

// One pass over the table for a lookup: a line for every row whose own
// calling code differs from what the lookup gives for its key.
template <typename Key, typename Lookup>
void DumpLookup(std::ofstream& out, const char* fileName, Key key, Lookup lookup)
{
    out.open(fileName, std::ios::out | std::ios::trunc | std::ios::binary);
    for (std::size_t i = 0; i < kCountryCodeCount; ++i) {
        const tagCountryCode row = g_CountryCode[i];
        // The key's temporary string lives until the end of this statement, long enough for the
        // call. Rows with "---" get an empty result and so always land in mcc.txt; a row whose MCC
        // appears earlier with another calling code is listed too.
        const std::string found = lookup(key(row).c_str());
        if (found != row.strArea)
            out << RowText(row) << "------" << Quoted(found) << '\n';
    }
    out.close();
    // Drops the failure state left by a file that did not open, so it does not carry over to the
    // next one.
    out.clear();
}

} // namespace

void test_country_code()
{
    std::ofstream out;
    DumpLookup(out, "country.txt", [](const tagCountryCode& row) { return row.strCountry; },
               &CCountryCode::Country2Area);
    DumpLookup(out, "mcc.txt", [](const tagCountryCode& row) { return row.strMCC; },
               &CCountryCode::MCC2Area);

    out.open("area.txt", std::ios::out | std::ios::trunc | std::ios::binary);
    for (std::size_t i = 0; i < kCountryCodeCount; ++i) {
        const tagCountryCode& row = g_CountryCode[i];
        // For example "460" + "+86" + "CN" gives "460+86CN"; EraseArea removes everything through
        // "86" and leaves "CN", so that row is not written.
        std::string joined = row.strMCC + row.strArea + row.strCountry;
        CCountryCode::EraseArea(joined);
        if (joined != row.strCountry)
            out << ' ' << RowText(row) << '\n';
    }
    out.close();
}
