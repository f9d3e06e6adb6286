#pragma once
// CVCFSerialImpl: the writer behind ".vcf" exports, one vCard 3.0 card per
// exported contact.
//
// It buffers like the plain-text writer and fits the contacts tree, which
// writes four string properties per contact ("id", "Name", "PhoneNumber",
// "Type"): SaveToFile counts the string properties of the whole stream in
// groups of four and takes the second of each four as the name, the third as
// the number. Every item except the first writes one card, with the name and
// number seen last (they carry over from card to card):
//   BEGIN:VCARD / VERSION:3.0 / FN;CHARSET=UTF-8:<name> /
//   N;LANGUAGE=en-us;CHARSET=UTF-8:<name>;;;; /
//   TEL;CELL;VOICE;CHARSET=UTF-8:<number> / END:VCARD
// each line ended by LF alone. Values are escaped as RFC 2426 asks ("\\",
// "\,", "\;", and "\n" for a line break) so that they cannot shift the N
// components or start a property of their own. No line folding.

#include "src/win_serial/BufferedSerial.h"

class CVCFSerialImpl final : public TBufferedSerial<VCFSerialData>
{
public:
    CVCFSerialImpl() = default;
    ~CVCFSerialImpl() = default;

    // Creates or empties path and writes the cards. Returns false, leaving a
    // missing or partial file, when path is null, the file cannot be opened
    // or a write or the close fails.
    bool SaveToFile(const char* path);

    void Release() override;
};
