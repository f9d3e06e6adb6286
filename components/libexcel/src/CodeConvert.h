#pragma once
// One-shot iconv conversion between two encodings.

#include <cstddef>

// Converts inLeft bytes at in from encoding from to encoding to into the
// outLeft bytes at out, in one iconv call; both counts are left as iconv
// leaves them (what remains). Returns iconv's result: the number of
// irreversible conversions, or (size_t)-1 on failure, also when the
// converter cannot be opened (then nothing is converted).
size_t code_convert(const char* from, const char* to, char* in, unsigned long& inLeft,
                    char* out, unsigned long& outLeft);
