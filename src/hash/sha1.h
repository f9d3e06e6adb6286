#pragma once
// SHA-1 (FIPS 180-1). A backup names each file by the SHA-1 of its domain,
// a "-" and its relative path, printed as 40 lower-case hex digits.
#include <string>

// Digest of `count` bytes at `data` into the 20 bytes at `digest`.
// With a count of 0 the data pointer is not read and may be null.
void calc_sha1(const void* data, int count, void* digest);

// The digest of `text` as 40 lower-case hexadecimal digits.
std::string sha1_hex(const std::string& text);
