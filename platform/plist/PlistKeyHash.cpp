/*
 * Turns a byte string into a 64-bit keyed hash. SipHash24 depends on nothing but its arguments: it
 * seeds four words from the key, absorbs the input eight bytes at a time, then a closing word, and
 * folds the state into one number. Hash runs it under a single ProcessKey, filled once and
 * unchanged afterwards, so its results agree within one run but must not be stored or compared
 * between runs.
 */
#include "platform/plist/PlistKeyHash.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <sys/random.h>

namespace plist::keyhash {

namespace {

uint64_t Rotl(uint64_t x, int bits)
{
    // bits has to stay within 1 to 63, since at 0 the right shift would be by 64, which is
    // undefined.
    return (x << bits) | (x >> (64 - bits));
}

struct State {
    uint64_t v0, v1, v2, v3;

    void round()
    {
        v0 += v1;
        v1 = Rotl(v1, 13);
        v1 ^= v0;
        v0 = Rotl(v0, 32);
        v2 += v3;
        v3 = Rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = Rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = Rotl(v1, 17);
        v1 ^= v2;
        v2 = Rotl(v2, 32);
    }

    void absorb(uint64_t m)
    {
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
};

// The first n (at most 8) bytes at p as a little-endian number.
uint64_t LoadLE(const unsigned char* p, std::size_t n)
{
    uint64_t v = 0;
    for (std::size_t i = n; i > 0; --i)
        v = (v << 8) | p[i - 1];
    return v;
}

uint64_t LoadWord(const unsigned char* p)
{
    uint64_t v;
    // Copied because p need not be aligned; with the swap on big-endian machines the result equals
    // LoadLE(p, 8).
    std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

struct ProcessKey {
    uint64_t k0 = 0;
    uint64_t k1 = 0;

    ProcessKey()
    {
        unsigned char bytes[16];
        std::size_t got = 0;
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from what it has.
        while (got < sizeof bytes) {
            const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
            if (n > 0)
                got += std::size_t(n);
            else if (n < 0 && errno != EINTR)
                break;
        }
        if (got < sizeof bytes) {
            // A kernel without getrandom: the library's own source of
            // entropy.
            std::random_device device;
            for (unsigned char& b : bytes)
                b = static_cast<unsigned char>(device());
        }
        k0 = LoadLE(bytes, 8);
        k1 = LoadLE(bytes + 8, 8);
    }
};

} // namespace

uint64_t SipHash24(uint64_t k0, uint64_t k1, std::string_view bytes)
{
    State s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
            k1 ^ 0x7465646279746573ull};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const std::size_t whole = n & ~std::size_t(7);
    for (std::size_t i = 0; i < whole; i += 8)
        s.absorb(LoadWord(p + i));
    // The last word carries the length modulo 256 in its top byte and the 0 to 7 left-over bytes
    // below: 11 bytes give one full word, then 0x0B on top of three bytes. Empty input absorbs
    // this word too.
    s.absorb((uint64_t(n & 0xff) << 56) | LoadLE(p + whole, n - whole));
    s.v2 ^= 0xff;
    for (int i = 0; i < 4; ++i)
        s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t Hash(std::string_view bytes)
{
    static const ProcessKey key;
    return SipHash24(key.k0, key.k1, bytes);
}

} // namespace plist::keyhash
