/*
 * Computes SHA-1 digests: sha1 feeds whole 64-byte blocks to innerHash, then pads the remainder
 * and appends the bit length, while the two public functions only adapt input and output. The five
 * words in h carry the state from block to block, so blocks must go in order.
 */
#include "src/hash/sha1.h"

#include <cstdint>
#include <cstdio>

namespace {

inline uint32_t rol(uint32_t value, unsigned bits)
{
    // `bits` must be 1 to 31; with 0 the right shift would be by 32, which is undefined for a
    // 32-bit value.
    return (value << bits) | (value >> (32 - bits));
}

inline void clearWBuffert(uint32_t* w)
{
    // Only 16 words need clearing, since innerHash computes words 16 to 79 anew from them.
    for (int i = 0; i < 16; ++i)
        w[i] = 0;
}

void innerHash(uint32_t* h, uint32_t* w)
{
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
        if (t >= 16)
            w[t] = rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5a827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1u;
        } else if (t < 60) {
            f = ((c | d) & b) | (c & d);
            k = 0x8f1bbcdcu;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6u;
        }
        const uint32_t temp = rol(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = temp;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

// The digest of `total` bytes; 64-bit counts, so sha1_hex also serves texts
// past the int range of calc_sha1.
void sha1(const unsigned char* p, uint64_t total, void* digest)
{
    uint32_t h[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u};
    uint32_t w[80];
    uint64_t done = 0;

    while (total - done >= 64) {
        for (int i = 0; i < 16; ++i) {
            const unsigned char* q = p + done + i * 4;
            // Bytes are read big-endian on any machine; the casts come first so that a high byte
            // is not shifted into the sign of an int.
            w[i] = (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | uint32_t(q[3]);
        }
        innerHash(h, w);
        done += 64;
    }

    clearWBuffert(w);
    const int rest = static_cast<int>(total - done);
    for (int i = 0; i < rest; ++i)
        w[i >> 2] |= uint32_t(p[done + i]) << ((3 - (i & 3)) << 3);
    // The end marker follows the last byte: "abc" gives w[0] = 0x61626380, and later w[15] = 24
    // bits.
    w[rest >> 2] |= uint32_t(0x80) << ((3 - (rest & 3)) << 3);
    // Words 14 and 15 are reserved for the length. From 56 remaining bytes on, the marker already
    // reaches word 14 or beyond, so the length goes into an extra block.
    if (rest >= 56) {
        innerHash(h, w);
        clearWBuffert(w);
    }
    const uint64_t bits = total * 8u;
    w[14] = static_cast<uint32_t>(bits >> 32);
    w[15] = static_cast<uint32_t>(bits);
    innerHash(h, w);

    unsigned char* out = static_cast<unsigned char*>(digest);
    for (int i = 0; i < 20; ++i)
        out[i] = static_cast<unsigned char>(h[i >> 2] >> ((3 - (i & 3)) << 3));
}

} // namespace

void calc_sha1(const void* data, int count, void* digest)
{
    // A negative count is hashed as empty input.
    sha1(static_cast<const unsigned char*>(data), count < 0 ? 0 : static_cast<uint64_t>(count), digest);
}

std::string sha1_hex(const std::string& text)
{
    unsigned char digest[20];
    sha1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    // Each snprintf writes two digits and a terminator that the next overwrites; the last lands in
    // hex[40].
    char hex[41];
    for (int i = 0; i < 20; ++i)
        std::snprintf(hex + i * 2, 3, "%.2x", digest[i]);
    return std::string(hex, 40);
}
