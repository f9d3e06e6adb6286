/*
 * Wraps a single iconv call between opening and closing a converter; the counts pass through
 * size_t copies because iconv takes size_t pointers, which unsigned long may not match.
 */
#include "components/libexcel/src/CodeConvert.h"

#include <iconv.h>

size_t code_convert(const char* from, const char* to, char* in, unsigned long& inLeft,
                    char* out, unsigned long& outLeft)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return static_cast<size_t>(-1);
    size_t inBytes = inLeft;
    size_t outBytes = outLeft;
    const size_t result = iconv(cd, &in, &inBytes, &out, &outBytes);
    inLeft = inBytes;
    outLeft = outBytes;
    iconv_close(cd);
    return result;
}
