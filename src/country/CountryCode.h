#pragma once
// Dialling-code operations: stripping a leading international calling code
// from a phone number, and the calling code of an ISO country code or of a
// mobile country code (MCC). A calling code in text form is "+" followed by
// one to four decimal digits with no separator ("+1", "+86", "+1268").
//
// The operations read only the constant rows compiled into this library
// (the same rows that fill g_CountryCode, see CountryTable.h), never the
// table object itself, so they may be called from any thread at any time,
// before main and during exit included. They keep no state.
#include <string>

class CCountryCode
{
public:
    CCountryCode() = delete;

    // Calling code of a two-letter ISO 3166-1 alpha-2 code, e.g. "US" ->
    // "+1". Only the first two bytes are compared, exactly and
    // case-sensitively ("us" is unknown); further characters are ignored.
    // A null pointer, a text shorter than two bytes or an unknown pair gives
    // the empty string.
    static std::string Country2Area(const char* country);

    // Calling code of a three-digit mobile country code, e.g. "460" ->
    // "+86". Only the first three bytes are compared; further characters are
    // ignored. Where one MCC stands on several rows of the table the first
    // row wins ("340" -> "+590", "425" -> "+972"). A null pointer, a text
    // shorter than three bytes, "---" or an unknown MCC gives the empty
    // string.
    static std::string MCC2Area(const char* mcc);

    // Turns a number in international form into its national part, in place.
    // Looks for the first "+" before the end of the text or its first NUL;
    // when the digits right after it begin with a known calling code (the
    // longest one: "1268" before "1"), everything up to and including that
    // code is removed and what follows stays as it is, separators included
    // ("+86-138" -> "-138", "ab+44cd" -> "cd"). The text is left unchanged
    // when it holds no "+", when no known code follows the first "+", or when
    // nothing would remain after the code ("+44"). Never fails.
    static void EraseArea(std::string& number);
};
