#pragma once
// The country table: 255 rows, one per mobile country code (MCC) of a
// country or territory and one per territory without an MCC of its own.
// Rows are in ascending order of the ISO code; rows of one ISO code stand
// together and agree in calling code and names.
#include <cstddef>
#include <string>

// One row of the table. A plain aggregate: copying copies the five fields in
// field order, destruction destroys them in reverse order. No field of a
// table row is empty.
struct tagCountryCode
{
    std::string strMCC;         // three digits, or "---" without an MCC
    std::string strCountry;     // ISO 3166-1 alpha-2, two upper-case letters
    std::string strArea;        // calling code: "+" and one to four digits
    std::string strChineseName; // UTF-8
    std::string strEnglishName; // ASCII
};

constexpr std::size_t kCountryCodeCount = 255;

// Built during static initialisation and destroyed at exit, from the last
// row to the first; read-only in between, so readers need no lock. Readers
// walk it by index from 0 to kCountryCodeCount - 1 (there is no sentinel).
// Code that may run before main or during exit uses CCountryCode instead,
// which does not depend on this object's lifetime.
extern tagCountryCode g_CountryCode[kCountryCodeCount];

// Self-check of CCountryCode against g_CountryCode. Writes three files into
// the current working directory, each truncated first: "country.txt" (rows
// where Country2Area of the ISO code differs from the row's calling code),
// "mcc.txt" (the same for MCC2Area of the MCC) and "area.txt" (rows where
// EraseArea of MCC + calling code + ISO code does not leave the ISO code).
// A file that cannot be created is skipped; nothing is reported.
void test_country_code();
