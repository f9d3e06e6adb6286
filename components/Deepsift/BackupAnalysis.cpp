#include "components/Deepsift/lib_Deepsift.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "components/Deepsift/CarveScans.h"
#include "src/util/BackupFile.h"
#include "src/util/WhatsAppFiles.h"

namespace deepsift {

namespace {

using u8 = unsigned char;

inline u8 At(Bytes f, ptrdiff_t i)
{
    return (i >= 0 && static_cast<size_t>(i) < f.size) ? f.data[i] : 0;
}

// N bytes of a file from `start`; bytes outside the file are zero, and so is
// every position outside the window. A window that lies wholly inside the
// file reads the file's bytes in place; one that crosses an edge is copied.
template <size_t N>
struct Window {
    static constexpr ptrdiff_t kSize = static_cast<ptrdiff_t>(N);
    const u8* b;

    Window(Bytes f, ptrdiff_t start)
    {
        const ptrdiff_t size = static_cast<ptrdiff_t>(f.size);
        if (start >= 0 && start + kSize <= size) {
            b = f.data + start;
            return;
        }
        std::memset(m_copy, 0, N);
        const ptrdiff_t lo = std::max<ptrdiff_t>(start, 0);
        const ptrdiff_t hi = std::min<ptrdiff_t>(start + kSize, size);
        if (hi > lo)
            std::memcpy(m_copy + (lo - start), f.data + lo, static_cast<size_t>(hi - lo));
        b = m_copy;
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    u8 operator[](ptrdiff_t i) const { return (i >= 0 && i < kSize) ? b[i] : 0; }

    // Bytes [from, from + len) cut at the window's end and before the first
    // zero byte: the span a narrow field takes. Returns its length.
    size_t Span(ptrdiff_t from, ptrdiff_t len) const
    {
        if (from < 0 || from >= kSize || len <= 0)
            return 0;
        const ptrdiff_t end = std::min(from + len, kSize);
        const void* zero = std::memchr(b + from, 0, static_cast<size_t>(end - from));
        return zero ? static_cast<size_t>(static_cast<const u8*>(zero) - (b + from))
                    : static_cast<size_t>(end - from);
    }

    // Index of the first position at or after `from` where `pattern` begins.
    ptrdiff_t Find(ptrdiff_t from, const char* pattern, size_t len) const
    {
        for (ptrdiff_t i = std::max<ptrdiff_t>(from, 0); i + static_cast<ptrdiff_t>(len) <= kSize; ++i) {
            if (std::memcmp(b + i, pattern, len) == 0)
                return i;
        }
        return -1;
    }

    // Length of the run of bytes from the window's start that `inRun` accepts.
    template <class Pred>
    ptrdiff_t Run(ptrdiff_t from, Pred inRun) const
    {
        ptrdiff_t i = from;
        while (i < kSize && inRun(b[i]))
            ++i;
        return i - from;
    }

    int32_t BigEndian32(ptrdiff_t i) const
    {
        const uint32_t v = (uint32_t((*this)[i]) << 24) | (uint32_t((*this)[i + 1]) << 16)
            | (uint32_t((*this)[i + 2]) << 8) | uint32_t((*this)[i + 3]);
        return static_cast<int32_t>(v);
    }

    // Message scans: big-endian when the first byte is below the last,
    // little-endian otherwise.
    int32_t OrderedTime32(ptrdiff_t i) const
    {
        if ((*this)[i] < (*this)[i + 3])
            return BigEndian32(i);
        const uint32_t v = (uint32_t((*this)[i + 3]) << 24) | (uint32_t((*this)[i + 2]) << 16)
            | (uint32_t((*this)[i + 1]) << 8) | uint32_t((*this)[i]);
        return static_cast<int32_t>(v);
    }

private:
    u8 m_copy[N];
};

// Collects the heap strings of one record; a failed allocation marks the
// record so it is released instead of appended.
struct FieldMaker {
    bool failed = false;

    template <size_t N>
    char* Narrow(const Window<N>& w, ptrdiff_t from, ptrdiff_t len)
    {
        const size_t n = w.Span(from, len);
        char* s = static_cast<char*>(std::malloc(n + 1));
        if (!s) {
            failed = true;
            return nullptr;
        }
        if (n)
            std::memcpy(s, w.b + from, n);
        s[n] = '\0';
        return s;
    }

    template <size_t N>
    wchar_t* Wide(const Window<N>& w, ptrdiff_t from, ptrdiff_t len)
    {
        const size_t n = w.Span(from, len);
        return Check(WideFromUtf8(n ? reinterpret_cast<const char*>(w.b + from) : "", n));
    }

    wchar_t* Text(const char* s) { return Check(WideFromUtf8(s, std::strlen(s))); }

    wchar_t* Date(long long t, bool yearShift) { return Check(CarvedDate(t, yearShift)); }

    wchar_t* Check(wchar_t* s)
    {
        if (!s)
            failed = true;
        return s;
    }
};

// Appends `record` unless its strings could not all be made.
template <class T>
void Append(T& record, const FieldMaker& fields, T* array, int& count)
{
    if (fields.failed) {
        ReleaseRecord(record);
        return;
    }
    array[count] = record;
    ++count;
}

template <class T>
bool HasRoom(const T* array, int count, int capacity)
{
    return array && count >= 0 && count < capacity;
}

// Field length from an SQLite serial type: ((t - 15) / 2) + 1, truncated
// toward zero, never negative.
inline ptrdiff_t L(int t)
{
    const int v = (t - 15) / 2 + 1;
    return v < 0 ? 0 : v;
}

inline int TwoByteSerial(u8 b1, u8 b2)
{
    return ((b1 & 0x7F) * 128) + b2;
}

// The way the C library's atoi reads a decimal number, on at most 10 bytes;
// the result is a signed 32-bit value.
int32_t TimeFromId(const u8* id)
{
    size_t i = 0;
    while (i < 10 && (id[i] == ' ' || (id[i] >= '\t' && id[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < 10 && (id[i] == '+' || id[i] == '-')) {
        negative = id[i] == '-';
        ++i;
    }
    int64_t v = 0;
    while (i < 10 && id[i] >= '0' && id[i] <= '9') {
        v = v * 10 + (id[i] - '0');
        ++i;
    }
    if (negative)
        v = -v;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

inline bool IsDigitOrPlus(u8 c)
{
    return (c >= '0' && c <= '9') || c == '+';
}

// Calls emit(p) for every candidate p in 0 .. n - k - 1 whose bytes satisfy
// sig(b, p) (b points at p; b[0] .. b[k] lie inside the data). Stops when
// emit returns false.
template <class Sig, class Emit>
void Walk(Bytes f, size_t k, Sig sig, Emit emit)
{
    if (f.size <= k)
        return;
    const size_t last = f.size - k - 1;
    for (size_t p = 0; p <= last; ++p) {
        if (sig(f.data + p, p) && !emit(p))
            return;
    }
}

// As Walk, for a signature that starts with the fixed bytes `pattern`;
// `more(b, p)` tests the rest.
template <class More, class Emit>
void WalkPattern(Bytes f, size_t k, const u8* pattern, size_t len, More more, Emit emit)
{
    if (f.size <= k)
        return;
    const size_t last = f.size - k - 1;
    const size_t limit = std::min(f.size, last + len); // a match must start at or before last
    size_t p = 0;
    while (p + len <= limit) {
        const void* hit = memmem(f.data + p, limit - p, pattern, len);
        if (!hit)
            return;
        p = static_cast<size_t>(static_cast<const u8*>(hit) - f.data);
        if (more(f.data + p, p) && !emit(p))
            return;
        ++p;
    }
}

constexpr u8 kJidType = 0x45;

// ---- chats -------------------------------------------------------------

inline bool Chat1Signature(const u8* b)
{
    return b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] == 0 && b[4] >= 35 && b[4] <= 41
        && b[5] != 0 && b[6] != 0 && (b[6] == kJidType || b[7] == kJidType);
}

inline bool Chat2Signature(const u8* b)
{
    return b[4] == 0x04 && b[5] == kJidType && b[6] >= 15 && b[7] >= 35 && b[7] <= 41 && b[8] >= 15
        && (b[9] == 0 || (b[9] >= 15 && b[10] == 0));
}

void EmitChat1(Bytes f, size_t p, WhatsAppInfo* array, int& count)
{
    const u8* b = f.data + p;
    const ptrdiff_t l1 = L(b[4]);
    int t;
    ptrdiff_t start;
    if (b[7] == kJidType) {
        t = TwoByteSerial(b[5], b[6]);
        start = 21;
    } else {
        t = b[5];
        start = At(f, static_cast<ptrdiff_t>(p) + 20) == '1' ? 20 : 19;
    }
    const Window<1024> w(f, static_cast<ptrdiff_t>(p) + start);
    const ptrdiff_t l3 = L(t);
    FieldMaker make;
    WhatsAppInfo r{};
    r.partner = nullptr;
    r.date = make.Date(TimeFromId(w.b), false);
    r.text = make.Narrow(w, l1, l3);
    r.jid = make.Wide(w, l1 + l3, 28);
    Append(r, make, array, count);
}

void EmitChat2(Bytes f, size_t p, WhatsAppInfo* array, int& count)
{
    const u8* b = f.data + p;
    const ptrdiff_t lp = L(b[6]);
    const ptrdiff_t lid = L(b[7]);
    int t;
    ptrdiff_t start;
    if (b[10] == 0) {
        t = TwoByteSerial(b[8], b[9]);
        start = 20;
    } else {
        t = b[8];
        start = 19;
    }
    const Window<1024> w(f, static_cast<ptrdiff_t>(p) + start);
    FieldMaker make;
    WhatsAppInfo r{};
    r.partner = make.Narrow(w, 28, lp);
    r.date = make.Date(TimeFromId(w.b + 28 + lp), false);
    r.text = make.Narrow(w, 28 + lp + lid, L(t));
    r.jid = make.Wide(w, 0, 28);
    Append(r, make, array, count);
}

// Both chat signatures hold the jid serial type 0x45 at b[5], b[6] or b[7],
// so the walk visits only the 0x45 bytes ("anchors") and tests the offsets
// each can complete. Both scans share one walk: the records of chat scan 2
// are made while their bytes are still in cache, held aside and appended
// after every chat scan 1 record, so the array holds what two passes in turn
// would give.
class ChatWalker {
public:
    ChatWalker(Bytes f, WhatsAppInfo* array, int& count, int capacity, ChatWalk walk)
        : m_f(f), m_array(array), m_count(count), m_capacity(capacity), m_walk(walk)
    {
    }

    void Run()
    {
        if (m_f.size <= 7 || !HasRoom(m_array, m_count, m_capacity))
            return;
        WalkAnchors();
        for (WhatsAppInfo& r : m_scan2) {
            if (HasRoom(m_array, m_count, m_capacity))
                m_array[m_count++] = r;
            else
                ReleaseRecord(r);
        }
    }

private:
    // The candidates that the 0x45 byte at q completes. Returns false once
    // the array is full, which ends both scans.
    bool Anchor(size_t q)
    {
        const u8* d = m_f.data;
        const size_t n = m_f.size;
        // Chat scan 1, k = 7: p runs to n - 8. An offset with 0x45 at both
        // b[6] and b[7] is tested from the earlier of the two bytes.
        if (q >= 7 && d[q - 1] != kJidType && q - 7 <= n - 8 && Chat1Signature(d + q - 7)) {
            if (!HasRoom(m_array, m_count, m_capacity))
                return false;
            EmitChat1(m_f, q - 7, m_array, m_count);
        }
        if (q >= 6 && q - 6 <= n - 8 && Chat1Signature(d + q - 6)) {
            if (!HasRoom(m_array, m_count, m_capacity))
                return false;
            EmitChat1(m_f, q - 6, m_array, m_count);
        }
        // Chat scan 2, k = 10: p runs to n - 11.
        // Held records beyond the room that scan 1 leaves could never be
        // appended, so they are not made.
        if (q >= 5 && n > 10 && q - 5 <= n - 11 && d[q - 1] == 0x04 && Chat2Signature(d + q - 5)
            && m_scan2.size() < static_cast<size_t>(m_capacity - m_count)) {
            WhatsAppInfo r{};
            int held = 0;
            EmitChat2(m_f, q - 5, &r, held);
            if (held)
                m_scan2.push_back(r);
        }
        return true;
    }

    bool AnchorsIn(size_t from, size_t to)
    {
        for (size_t q = from; q < to; ++q) {
            if (m_f.data[q] == kJidType && !Anchor(q))
                return false;
        }
        return true;
    }

    // Calls Anchor for every bit of `mask`, bit i standing for q + i.
    bool AnchorsOf(size_t q, uint32_t mask)
    {
        while (mask) {
            if (!Anchor(q + static_cast<size_t>(__builtin_ctz(mask))))
                return false;
            mask &= mask - 1;
        }
        return true;
    }

#if defined(__x86_64__) || defined(__i386__)
    // A 0x45 byte can only start a match when the bytes that the signatures
    // need as zero (b[2], b[3]) or as 0x04 (b[4] of scan 2) are so. The
    // vector loops test that for 32 or 16 anchors at once without a branch
    // per block: in text, 0x45 ('E') is too common for a branch on it alone
    // to be predicted.
    __attribute__((target("avx2"))) bool WalkAvx2(size_t& q)
    {
        const u8* d = m_f.data;
        const __m256i jid = _mm256_set1_epi8(static_cast<char>(kJidType));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i four = _mm256_set1_epi8(0x04);
        for (; q + 32 <= m_f.size; q += 32) {
            // Lambdas would not inherit the target, so the loads stay inline.
            const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + q)), jid);
            const __m256i z3 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + q - 3)), zero);
            const __m256i z4 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + q - 4)), zero);
            const __m256i z5 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + q - 5)), zero);
            const __m256i p4 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + q - 1)), four);
            const __m256i keep = _mm256_or_si256(_mm256_and_si256(z4, _mm256_or_si256(z3, z5)), p4);
            const uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(a, keep)));
            if (mask && !AnchorsOf(q, mask))
                return false;
        }
        return true;
    }

    bool WalkSse2(size_t& q)
    {
        const u8* d = m_f.data;
        const __m128i jid = _mm_set1_epi8(static_cast<char>(kJidType));
        const __m128i zero = _mm_setzero_si128();
        const __m128i four = _mm_set1_epi8(0x04);
        for (; q + 16 <= m_f.size; q += 16) {
            const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + q)), jid);
            auto at = [&](size_t back) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + q - back)); };
            const __m128i z3 = _mm_cmpeq_epi8(at(3), zero);
            const __m128i z4 = _mm_cmpeq_epi8(at(4), zero);
            const __m128i z5 = _mm_cmpeq_epi8(at(5), zero);
            const __m128i p4 = _mm_cmpeq_epi8(at(1), four);
            const __m128i keep = _mm_or_si128(_mm_and_si128(z4, _mm_or_si128(z3, z5)), p4);
            const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(a, keep)));
            if (mask && !AnchorsOf(q, mask))
                return false;
        }
        return true;
    }
#endif

    bool WalkAnchors()
    {
        // The vector loops read up to five bytes before each anchor, so the
        // first anchors are tested one by one.
        const size_t head = std::min<size_t>(5, m_f.size);
        if (!AnchorsIn(0, head))
            return false;
        size_t q = head;
#if defined(__x86_64__) || defined(__i386__)
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (m_walk == ChatWalk::Auto && avx2) {
            if (!WalkAvx2(q))
                return false;
        } else if (m_walk != ChatWalk::Bytewise) {
            if (!WalkSse2(q))
                return false;
        }
#endif
        return AnchorsIn(q, m_f.size);
    }

    Bytes m_f;
    WhatsAppInfo* m_array;
    int& m_count;
    int m_capacity;
    ChatWalk m_walk;
    std::vector<WhatsAppInfo> m_scan2;
};

// ---- contacts ----------------------------------------------------------

void ContactScan5(Bytes f, ContactInfo* array, int& count, int capacity)
{
    static const u8 kSig[9] = {0x00, 0x00, 0x0F, 0x0F, 0x08, 0x08, 0x01, 0x00, 0x09};
    static const u8 kNameHeader[9] = {0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};
    if (f.size <= 9)
        return;

    // First offset of each id's phone row (27 id 03 below 0x80, 27 00 id 03
    // from 0x80 on), found in one pass: the same offset a search from the
    // file's start finds for every candidate.
    std::vector<size_t> phoneRow(256, f.size);
    for (const u8* hit = static_cast<const u8*>(std::memchr(f.data, 0x27, f.size)); hit;) {
        const ptrdiff_t m = hit - f.data;
        if (At(f, m + 2) == 0x03) {
            const u8 id = At(f, m + 1);
            if (id < 0x80 && phoneRow[id] == f.size)
                phoneRow[id] = static_cast<size_t>(m);
        }
        if (At(f, m + 1) == 0x00 && At(f, m + 3) == 0x03) {
            const u8 id = At(f, m + 2);
            if (id >= 0x80 && phoneRow[id] == f.size)
                phoneRow[id] = static_cast<size_t>(m);
        }
        const size_t next = static_cast<size_t>(m) + 1;
        hit = next < f.size ? static_cast<const u8*>(std::memchr(f.data + next, 0x27, f.size - next)) : nullptr;
    }

    WalkPattern(f, 9, kSig, sizeof kSig, [](const u8*, size_t) { return true; },
        [&](size_t p) {
            if (!HasRoom(array, count, capacity))
                return false;
            const ptrdiff_t pp = static_cast<ptrdiff_t>(p);
            const Window<64> name(f, pp + 9);

            int id = 0;
            ptrdiff_t nameLength = 0;
            for (ptrdiff_t q = std::max<ptrdiff_t>(pp - 28, 0); q < pp; ++q) {
                bool match = true;
                for (ptrdiff_t i = 0; i < 9 && match; ++i)
                    match = At(f, q + i) == kNameHeader[i];
                if (match) {
                    id = At(f, q - 9);
                    nameLength = L(At(f, q - 6)) + L(At(f, q - 5));
                    break;
                }
            }

            const Window<64> number(f, static_cast<ptrdiff_t>(phoneRow[id]) + 3);
            ptrdiff_t s = 0;
            while (s < 64 && !IsDigitOrPlus(number[s]))
                ++s;
            const ptrdiff_t len = s < 64 ? number.Run(s, [](u8 c) { return c >= 0x20 && c <= 0x39; }) : 0;

            FieldMaker make;
            ContactInfo r{};
            r.name = make.Narrow(name, 0, nameLength);
            r.number = make.Wide(number, s, len);
            r.extra = nullptr;
            r.id = id;
            Append(r, make, array, count);
            return true;
        });
}

// Scans A, B and C share the field rules and differ in signature and window.
template <class Sig>
void ContactScan678(Bytes f, size_t k, ptrdiff_t windowStart, Sig sig, ContactInfo* array, int& count,
                    int capacity)
{
    Walk(f, k, [&](const u8* b, size_t) { return sig(b); },
        [&](size_t p) {
            if (!HasRoom(array, count, capacity))
                return false;
            const Window<64> w(f, static_cast<ptrdiff_t>(p) + windowStart);
            ptrdiff_t s = 0;
            while (s < 64 && !IsDigitOrPlus(w[s]))
                ++s;
            if (s == 64)
                return true;
            ptrdiff_t e = s;
            while (e < 64 && w[e] != 0x20 && w[e] != 0x81)
                ++e;
            FieldMaker make;
            ContactInfo r{};
            r.name = make.Narrow(w, 0, s);
            r.number = make.Wide(w, s, e - s);
            r.extra = nullptr;
            r.id = 0;
            Append(r, make, array, count);
            return true;
        });
}

inline bool AllZero(const u8* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (b[i])
            return false;
    }
    return true;
}

// ---- messages ----------------------------------------------------------

void MessageScan5(Bytes f, SmsInfo* array, int& count, int capacity)
{
    Walk(f, 9,
        [](const u8* b, size_t) {
            return b[4] == 8 && b[5] == 8 && b[6] == 8 && b[7] == 8 && b[8] != 8 && AllZero(b, 4);
        },
        [&](size_t p) {
            if (!HasRoom(array, count, capacity))
                return false;
            const Window<1024> w(f, static_cast<ptrdiff_t>(p) + 8);
            const ptrdiff_t s = w.Run(0, [](u8 c) { return c >= 0x20 && c <= 0x39; });
            const ptrdiff_t textLength = w.Run(s + 4, [](u8 c) { return c > 0x1F; });
            // The address keeps at most 259 bytes, as the record's address
            // buffer always has.
            const ptrdiff_t kAddressMax = 259;
            FieldMaker make;
            SmsInfo r{};
            r.extra = nullptr;
            r.handle = 0;
            r.date = make.Date(w.OrderedTime32(s), false);
            r.text = make.Narrow(w, s + 4, textLength);
            r.address = make.Wide(w, 0, std::min(s, kAddressMax));
            Append(r, make, array, count);
            return true;
        });
}

void MessageScan67(Bytes f, SmsInfo* array, int& count, int capacity)
{
    static const char kStream[] = "\x04\x0Bstreamtyped";
    Walk(f, 9,
        [](const u8* b, size_t) {
            return b[0] != 0 && b[1] == 8 && b[2] == 8 && b[3] == 8 && b[4] == 8 && b[5] == 8 && b[6] == 0
                && b[7] == 9 && b[8] == 8;
        },
        [&](size_t p) {
            if (!HasRoom(array, count, capacity))
                return false;
            const Window<1024> w(f, static_cast<ptrdiff_t>(p) + 45);
            const ptrdiff_t s = w.Find(0, kStream, 13);
            if (s < 0)
                return true;

            int32_t time = 0;
            for (ptrdiff_t a = w.Find(s, "SMS", 3); a >= 0; a = w.Find(a + 1, "SMS", 3)) {
                if (w[a + 3] == 'p' && w[a + 4] == ':') {
                    time = w.OrderedTime32(a + 55);
                    break;
                }
                if (w[a + 3] == 'e' && w[a + 4] == ':') {
                    time = w.OrderedTime32(a + 41);
                    break;
                }
            }

            // W[0 .. s) is the text column followed by the handle column.
            // The typed stream repeats the text with its byte length after
            // 84 01 2B (one byte, or 81 and two little-endian bytes); the
            // bytes left between that length and s are the handle.
            ptrdiff_t textLength = 0;
            int handle = 0;
            const ptrdiff_t lengthAt = w.Find(s, "\x84\x01\x2B", 3);
            if (lengthAt >= 0) {
                ptrdiff_t length = w[lengthAt + 3];
                if (length == 0x81)
                    length = w[lengthAt + 4] | (w[lengthAt + 5] << 8);
                if (s - length == 1) {
                    textLength = length;
                    handle = w[length];
                } else if (s - length == 2) {
                    textLength = length;
                    handle = (w[length] << 8) | w[length + 1];
                }
            }

            FieldMaker make;
            SmsInfo r{};
            r.extra = nullptr;
            r.handle = handle;
            r.date = make.Date(time, true);
            r.text = make.Narrow(w, 0, textLength);
            r.address = nullptr;
            Append(r, make, array, count);
            return true;
        });
}

// ---- calls -------------------------------------------------------------

void AppendCall(const Window<64>& w, ptrdiff_t c, int flags, int duration, CallHistoryInfo* array, int& count)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.000", duration / 3600, (duration / 60) % 60, duration % 60);
    FieldMaker make;
    CallHistoryInfo r{};
    r.number = make.Wide(w, 0, c);
    r.date = make.Date(w.BigEndian32(c), false);
    r.flags = flags;
    r.duration = make.Text(text);
    Append(r, make, array, count);
}

void CallScan5(Bytes f, CallHistoryInfo* array, int& count, int capacity)
{
    Walk(f, 7,
        [](const u8* b, size_t) {
            return b[0] == 0x23 && b[1] == 0x04 && b[2] != 0 && b[3] != 0 && b[4] == 0x01 && b[5] == 0x0D
                && b[6] == 0x13 && b[7] >= 0x11;
        },
        [&](size_t p) {
            if (!HasRoom(array, count, capacity))
                return false;
            const Window<64> w(f, static_cast<ptrdiff_t>(p) + 8);
            const ptrdiff_t c = w.Run(0, [](u8 x) { return x >= 0x20 && x <= 0x39; });
            if (c == 64)
                return true;
            ptrdiff_t flagAt = 0;
            while (flagAt < 64 && w[flagAt] != 0x04 && w[flagAt] != 0x05)
                ++flagAt;
            const int flags = w[flagAt];
            int duration = 0;
            if (flagAt - c == 6)
                duration = (w[c + 4] << 8) | w[c + 5];
            else if (flagAt - c == 5)
                duration = w[c + 4];
            AppendCall(w, c, flags, duration, array, count);
            return true;
        });
}

void CallScan67(Bytes f, CallHistoryInfo* array, int& count, int capacity)
{
    static const u8 kSig[7] = {0x0D, 0x13, 0x11, 0x09, 0x08, 0x00, 0x0D};
    WalkPattern(f, 7, kSig, sizeof kSig,
        [&](const u8*, size_t p) {
            for (ptrdiff_t i = 7; i <= 11; ++i) {
                if (At(f, static_cast<ptrdiff_t>(p) + i) < 0x30)
                    return false;
            }
            return true;
        },
        [&](size_t p) {
            if (!HasRoom(array, count, capacity))
                return false;
            const Window<64> w(f, static_cast<ptrdiff_t>(p) + 7);
            const ptrdiff_t c = w.Run(0, [](u8 x) { return x < 0x3A; });
            if (c == 64)
                return true;
            AppendCall(w, c, w[c + 5], w[c + 4], array, count);
            return true;
        });
}

// ---- bookmarks ---------------------------------------------------------

ptrdiff_t FindHt(const Window<200>& w)
{
    for (ptrdiff_t h = 0; h < 200; ++h) {
        if (w[h] == 'h' && w[h + 1] == 't')
            return h;
    }
    return -1;
}

void BookmarkScan5(Bytes f, SafariInfo* array, int& count, int capacity)
{
    static const u8 kSig[8] = {0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00};
    WalkPattern(f, 8, kSig, sizeof kSig, [](const u8*, size_t) { return true; },
        [&](size_t p) {
            if (!HasRoom(array, count, capacity))
                return false;
            // Window bytes from the first zero on count as zero, which the
            // window's spans already honour.
            const Window<200> w(f, static_cast<ptrdiff_t>(p) + 10);
            const ptrdiff_t z = static_cast<ptrdiff_t>(w.Span(0, 200));
            const ptrdiff_t h = FindHt(w);
            if (h < 0 || h >= z)
                return true;
            FieldMaker make;
            SafariInfo r{};
            r.title = make.Narrow(w, 0, h);
            r.url = make.Wide(w, h, z - h);
            r.flag = 1;
            Append(r, make, array, count);
            return true;
        });
}

void BookmarkScan67(Bytes f, ptrdiff_t windowStart, SafariInfo* array, int& count, int capacity)
{
    static const u8 kSig[9] = {0x09, 0x08, 0x00, 0x00, 0x08, 0x00, 0x08, 0x08, 0x08};
    WalkPattern(f, 9, kSig, sizeof kSig, [](const u8*, size_t) { return true; },
        [&](size_t p) {
            if (!HasRoom(array, count, capacity))
                return false;
            const Window<200> w(f, static_cast<ptrdiff_t>(p) + windowStart);
            const ptrdiff_t h = FindHt(w);
            if (h < 0)
                return true;
            ptrdiff_t m = h;
            while (m < 200 && w[m] != '-')
                ++m;
            const ptrdiff_t end = w[m - 9] < 0x0A ? m - 9 : m - 8;
            FieldMaker make;
            SafariInfo r{};
            r.title = make.Narrow(w, 0, h);
            r.url = make.Wide(w, h, end - h);
            r.flag = 1;
            Append(r, make, array, count);
            return true;
        });
}

// ---- reminders and notes -----------------------------------------------

void ReminderScan(Bytes f, const u8* sig, size_t k, ptrdiff_t windowStart, u8 textAbove, RemindersInfo* array,
                  int& count, int capacity)
{
    WalkPattern(f, k, sig, k, [](const u8*, size_t) { return true; },
        [&](size_t p) {
            if (!HasRoom(array, count, capacity))
                return false;
            const Window<256> w(f, static_cast<ptrdiff_t>(p) + windowStart);
            const ptrdiff_t j = w.Run(0, [textAbove](u8 c) { return c > textAbove; });
            if (j == 256)
                return true;
            FieldMaker make;
            RemindersInfo r{};
            r.text = make.Narrow(w, 0, j);
            r.extra1 = nullptr;
            r.date = make.Date(w.BigEndian32(j), true);
            r.extra2 = nullptr;
            r.extra3 = 0;
            Append(r, make, array, count);
            return true;
        });
}

bool AppendNote(Bytes f, size_t p, ptrdiff_t windowStart, u8 textAbove, NotesInfo* array, int& count)
{
    const Window<256> w(f, static_cast<ptrdiff_t>(p) + windowStart);
    const ptrdiff_t j = w.Run(0, [textAbove](u8 c) { return c > textAbove; });
    if (j == 256)
        return true;
    FieldMaker make;
    NotesInfo r{};
    r.text = make.Narrow(w, 0, j);
    Append(r, make, array, count);
    return true;
}

// ---- files -------------------------------------------------------------

// One backup file read whole; empty when it is missing or unreadable.
struct FileBuffer {
    std::unique_ptr<u8[]> data;
    size_t size = 0;

    Bytes bytes() const { return Bytes{data.get(), size}; }
};

FileBuffer ReadWhole(const std::string& path)
{
    FileBuffer out;
    if (path.empty())
        return out;
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return out;
    long size = -1;
    if (std::fseek(fp, 0, SEEK_END) == 0)
        size = std::ftell(fp);
    if (size > 0 && std::fseek(fp, 0, SEEK_SET) == 0) {
        // One byte more than the file, zero-filled, as a file that shrinks
        // while it is read still leaves defined bytes.
        out.data.reset(new (std::nothrow) u8[static_cast<size_t>(size) + 1]());
        if (out.data)
            out.size = std::fread(out.data.get(), 1, static_cast<size_t>(size), fp);
    }
    std::fclose(fp);
    if (out.size == 0)
        out.data.reset();
    return out;
}

template <class T>
T* AllocateArray(T*** place)
{
    if (!place || !*place)
        return nullptr;
    T* array = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(RECORD_CAPACITY)));
    **place = array;
    return array;
}

inline int CapacityOf(const void* array)
{
    return array ? RECORD_CAPACITY : 0;
}

} // namespace

// ---- public helpers ----------------------------------------------------

int CarveMode(const char* version)
{
    if (!version)
        return 0;
    switch (version[0]) {
    case '5':
        return 5;
    case '6':
        return 6;
    case '7':
    case '8':
        return 7;
    default:
        return 0;
    }
}

wchar_t* WideFromUtf8(const char* bytes, size_t len)
{
    wchar_t* out = static_cast<wchar_t*>(std::malloc((len + 1) * sizeof(wchar_t)));
    if (!out)
        return nullptr;
    const u8* s = reinterpret_cast<const u8*>(bytes);
    size_t i = 0;
    size_t o = 0;
    while (i < len && s[i]) {
        if (s[i] < 0x80) {
            out[o++] = s[i++];
            continue;
        }
        const u8 c = s[i];
        uint32_t cp;
        size_t extra;
        uint32_t min;
        if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1F;
            extra = 1;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0F;
            extra = 2;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07;
            extra = 3;
            min = 0x10000;
        } else {
            out[o++] = 0xFFFD;
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= extra; ++j) {
            if (i + j >= len || (s[i + j] & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (s[i + j] & 0x3F);
        }
        if (j <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // A malformed sequence gives one replacement character for its
            // lead byte; decoding resumes at the next byte.
            out[o++] = 0xFFFD;
            ++i;
            continue;
        }
        out[o++] = static_cast<wchar_t>(cp);
        i += extra + 1;
    }
    // Never more characters than bytes; the rest of the block stays zero.
    std::fill(out + o, out + len + 1, L'\0');
    return out;
}

wchar_t* CarvedDate(long long t, bool yearShift)
{
    struct tm tm;
    const time_t tt = static_cast<time_t>(t);
    if (t < 0 || !localtime_r(&tt, &tm))
        return static_cast<wchar_t*>(std::calloc(1, sizeof(wchar_t)));
    if (yearShift)
        tm.tm_year += 31;
    const long long year = 1900LL + tm.tm_year;
    if (year < 0 || year > 9999) {
        char text[64] = "";
        if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm) == 0)
            text[0] = '\0';
        return WideFromUtf8(text, std::strlen(text));
    }
    // "%Y-%m-%d %H:%M:%S" written directly: strftime costs more than the
    // rest of a carved record together.
    wchar_t* out = static_cast<wchar_t*>(std::malloc(20 * sizeof(wchar_t)));
    if (!out)
        return nullptr;
    auto put = [&](int at, long long value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            out[at + i] = static_cast<wchar_t>(L'0' + value % 10);
    };
    put(0, year, 4);
    out[4] = L'-';
    put(5, tm.tm_mon + 1, 2);
    out[7] = L'-';
    put(8, tm.tm_mday, 2);
    out[10] = L' ';
    put(11, tm.tm_hour, 2);
    out[13] = L':';
    put(14, tm.tm_min, 2);
    out[16] = L':';
    put(17, tm.tm_sec, 2);
    out[19] = L'\0';
    return out;
}

void CarveChats(Bytes file, WhatsAppInfo* array, int& count, int capacity, ChatWalk walk)
{
    ChatWalker(file, array, count, capacity, walk).Run();
}

void CarveContacts(Bytes file, int mode, ContactInfo* array, int& count, int capacity)
{
    if (mode == 5) {
        ContactScan5(file, array, count, capacity);
        return;
    }
    if (mode != 6 && mode != 7)
        return;
    ContactScan678(file, 10, 17,
        [](const u8* b) { return b[8] >= 0x80 && b[8] <= 0x85 && b[9] != 0 && AllZero(b, 8); },
        array, count, capacity);
    ContactScan678(file, 21, 21,
        [](const u8* b) { return b[13] >= 0x3A && AllZero(b + 14, 7) && AllZero(b, 13); },
        array, count, capacity);
    ContactScan678(file, 22, 22,
        [](const u8* b) { return b[13] >= 0x3A && b[14] >= 0x0A && AllZero(b + 15, 7) && AllZero(b, 13); },
        array, count, capacity);
}

void CarveMessages(Bytes file, int mode, SmsInfo* array, int& count, int capacity)
{
    if (mode == 5)
        MessageScan5(file, array, count, capacity);
    else if (mode == 6 || mode == 7)
        MessageScan67(file, array, count, capacity);
}

void CarveCalls(Bytes file, int mode, CallHistoryInfo* array, int& count, int capacity)
{
    if (mode == 5)
        CallScan5(file, array, count, capacity);
    else if (mode == 6 || mode == 7)
        CallScan67(file, array, count, capacity);
}

void CarveBookmarks(Bytes file, int mode, SafariInfo* array, int& count, int capacity)
{
    if (mode == 5)
        BookmarkScan5(file, array, count, capacity);
    else if (mode == 6)
        BookmarkScan67(file, 9, array, count, capacity);
    else if (mode == 7)
        BookmarkScan67(file, 12, array, count, capacity);
}

void CarveReminders(Bytes file, int mode, RemindersInfo* array, int& count, int capacity)
{
    static const u8 kSig5[7] = {0x00, 0x08, 0x08, 0x08, 0x55, 0x01, 0x08};
    static const u8 kSig67[12] = {0x07, 0x00, 0x04, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08, 0x08, 0x08};
    if (mode == 5)
        ReminderScan(file, kSig5, sizeof kSig5, 13, 0x1F, array, count, capacity);
    else if (mode == 6 || mode == 7)
        ReminderScan(file, kSig67, sizeof kSig67, 12, 0x2F, array, count, capacity);
}

void CarveNotes(Bytes file, int mode, NotesInfo* array, int& count, int capacity)
{
    static const u8 kSig5[8] = {0x01, 0x01, 0x01, 0x07, 0x07, 0x00, 0x55, 0x00};
    auto emit = [&](ptrdiff_t windowStart, u8 textAbove) {
        return [&, windowStart, textAbove](size_t p) {
            if (!HasRoom(array, count, capacity))
                return false;
            return AppendNote(file, p, windowStart, textAbove, array, count);
        };
    };
    if (mode == 5) {
        WalkPattern(file, 8, kSig5, sizeof kSig5, [](const u8*, size_t) { return true; }, emit(76, 0x1F));
    } else if (mode == 6 || mode == 7) {
        Walk(file, 7,
            [&](const u8* b, size_t p) {
                return b[1] == 0xFF && b[2] == 0xFF && b[0] != 0 && AllZero(b + 3, 4)
                    && At(file, static_cast<ptrdiff_t>(p) + 9) == At(file, static_cast<ptrdiff_t>(p) + 17);
            },
            emit(25, 0x2F));
    }
}

} // namespace deepsift

int searchDeleteData(const char* version, const char* folder,
                     ContactInfo*** contacts, SmsInfo*** messages,
                     WhatsAppInfo*** chats, CallHistoryInfo*** calls,
                     SafariInfo*** bookmarks, RemindersInfo*** reminders,
                     NotesInfo*** notes,
                     int& contactCount, int& messageCount, int& chatCount,
                     int& callCount, int& bookmarkCount, int& reminderCount,
                     int& noteCount)
{
    using namespace deepsift;
    if (!version)
        return 0;
    const int mode = CarveMode(version);
    tzset();

    static const char* const kNames[6] = {
        "31bb7ba8914766d4ba40d6dfb6113c8b614be442", // address book
        "3d0d7e5fb2ce288813306e4d4636395e047a3d28", // text messages
        "2b2b0084a1bc3a5ac8c27afdf14afb42c61a19ca", // call history
        "d1f062e2da26192a6625d968274bfda8d07821e4", // bookmarks
        "2041457d5fe04d39d0ab481178355df6781e6858", // calendar
        "ca3bc056d4da0bbf88b5fb3be254f3b7147e639c", // notes
    };
    const std::string base = folder ? folder : "";
    FileBuffer files[7];
    for (int i = 0; i < 6; ++i)
        files[i] = ReadWhole(ResolveBackupFile(base, kNames[i]));
    // The WhatsApp chat store lies in the app's own domain or, in backups
    // of the last years, in its app-group container: the one the chat scan
    // reads is carved.
    files[6] = ReadWhole(WhatsAppFiles::FindChatStore(base).path);

    ContactInfo* contactArray = AllocateArray(contacts);
    SmsInfo* messageArray = AllocateArray(messages);
    CallHistoryInfo* callArray = AllocateArray(calls);
    SafariInfo* bookmarkArray = AllocateArray(bookmarks);
    RemindersInfo* reminderArray = AllocateArray(reminders);
    NotesInfo* noteArray = AllocateArray(notes);
    WhatsAppInfo* chatArray = AllocateArray(chats);

    CarveChats(files[6].bytes(), chatArray, chatCount, CapacityOf(chatArray));
    CarveContacts(files[0].bytes(), mode, contactArray, contactCount, CapacityOf(contactArray));
    CarveMessages(files[1].bytes(), mode, messageArray, messageCount, CapacityOf(messageArray));
    CarveCalls(files[2].bytes(), mode, callArray, callCount, CapacityOf(callArray));
    CarveBookmarks(files[3].bytes(), mode, bookmarkArray, bookmarkCount, CapacityOf(bookmarkArray));
    CarveReminders(files[4].bytes(), mode, reminderArray, reminderCount, CapacityOf(reminderArray));
    CarveNotes(files[5].bytes(), mode, noteArray, noteCount, CapacityOf(noteArray));
    return 1;
}
