#pragma once
// CTextSerialImpl: the writer behind ".txt" exports.
//
// SaveToFile writes one block per item, in the order the items were begun:
// each property as its name, ": ", its value and "; ", then "\r\n\r\n" (also
// after an item without properties). Values are the bytes the caller passed,
// unescaped and uncut; numbers are written as decimal text (bools "0"/"1",
// floats with six decimals). No byte-order mark. The chat page reads this
// layout back, taking each message from the text after "Text: " up to the
// next ";", so it must not change.

#include "src/win_serial/BufferedSerial.h"

class CTextSerialImpl final : public TBufferedSerial<TextSerialData>
{
public:
    CTextSerialImpl() = default;
    ~CTextSerialImpl() = default;

    // Creates or empties path and writes the file. Returns false, leaving a
    // missing or partial file, when path is null, the file cannot be opened
    // or a write or the close fails.
    bool SaveToFile(const char* path);

    void Release() override;
};
