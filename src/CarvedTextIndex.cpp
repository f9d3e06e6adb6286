#include "src/CarvedTextIndex.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kFew = 8;

// Compares the NUL-ended suffix at s with text as far as text goes: 0 when
// the suffix starts with text, else the sign of the first difference.
int CompareStart(const char* s, std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (s[i] != text[i])
            return static_cast<unsigned char>(s[i]) < static_cast<unsigned char>(text[i]) ? -1 : 1;
    }
    return 0;
}

uint32_t Head(const char* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr size_t kWindow = 8;
uint64_t WindowHash(const char* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    v *= 0xc4ceb9fe1a85ec53ULL;
    return v ^ (v >> 33);
}

std::string_view UpToNul(std::string_view text)
{
    return text.substr(0, std::min(text.size(), text.find('\0')));
}

} // namespace

void CarvedTextIndex::Add(std::string_view text)
{
    text = UpToNul(text);
    ++m_count;
    if (m_whole.empty() && m_few.size() < kFew) {
        m_few.emplace_back(text);
        return;
    }
    for (const std::string& earlier : m_few)
        Keep(earlier);
    m_few.clear();
    Keep(text);
}

void CarvedTextIndex::Keep(std::string_view text)
{
    const std::string& whole = *m_whole.emplace(text).first;
    if (whole.size() >= sizeof(uint32_t))
        m_heads.insert(Head(whole.data()));
    else
        m_short.insert(whole);
    m_pending.push_back(&whole);
    if (whole.size() >= kWindow)
        m_windows += whole.size() - kWindow + 1;
    if (m_windowBits.empty() || m_windows * 16 > m_windowBits.size() * 64) {
        // About sixteen bits a window, two bits set for each.
        size_t words = 64;
        while (words * 64 < m_windows * 32)
            words *= 2;
        m_windowBits.assign(words, 0);
        for (const std::string& kept : m_whole)
            FilterWindows(kept);
    } else {
        FilterWindows(whole);
    }
}

void CarvedTextIndex::FilterWindows(std::string_view text)
{
    const size_t mask = m_windowBits.size() * 64 - 1;
    for (size_t at = 0; at + kWindow <= text.size(); ++at) {
        const uint64_t h = WindowHash(text.data() + at);
        m_windowBits[(h & mask) / 64] |= uint64_t(1) << (h % 64);
        m_windowBits[((h >> 32) & mask) / 64] |= uint64_t(1) << ((h >> 32) % 64);
    }
}

bool CarvedTextIndex::MayLieInside(std::string_view text) const
{
    const size_t mask = m_windowBits.size() * 64 - 1;
    for (size_t at = 0; at + kWindow <= text.size(); ++at) {
        const uint64_t h = WindowHash(text.data() + at);
        if (!(m_windowBits[(h & mask) / 64] & (uint64_t(1) << (h % 64)))
            || !(m_windowBits[((h >> 32) & mask) / 64] & (uint64_t(1) << ((h >> 32) % 64))))
            return false;
    }
    return true;
}

// Puts the texts kept since the last call into a run of their own, its
// suffixes sorted, then merges runs while one is no more than twice the
// size of the one after it, so there are O(log n) runs and each byte is
// merged O(log n) times. Suffixes end at their own text's NUL, so two
// sorted runs merge by comparing suffixes. Until a text may lie inside a
// kept one, the runs are not needed, and most new texts never ask.
void CarvedTextIndex::Flush() const
{
    if (m_pending.empty())
        return;
    Run fresh;
    fresh.texts = m_pending.size();
    for (const std::string* text : m_pending) {
        for (size_t i = 0; i < text->size(); ++i)
            fresh.suffixes.push_back(static_cast<uint32_t>(fresh.bytes.size() + i));
        fresh.bytes += *text;
        fresh.bytes.push_back('\0');
    }
    m_pending.clear();
    const char* base = fresh.bytes.data();
    std::sort(fresh.suffixes.begin(), fresh.suffixes.end(), [&](uint32_t x, uint32_t y) {
        ++m_comparisons;
        return std::strcmp(base + x, base + y) < 0;
    });
    m_runs.push_back(std::move(fresh));
    while (m_runs.size() >= 2) {
        Run& a = m_runs[m_runs.size() - 2];
        Run& b = m_runs.back();
        if (a.bytes.size() > 2 * b.bytes.size() || a.bytes.size() + b.bytes.size() > UINT32_MAX)
            break;
        const uint32_t shift = static_cast<uint32_t>(a.bytes.size());
        Run merged;
        merged.texts = a.texts + b.texts;
        merged.bytes.reserve(shift + b.bytes.size());
        merged.bytes.append(a.bytes, 0, shift);
        merged.bytes += b.bytes;
        for (uint32_t& s : b.suffixes)
            s += shift;
        merged.suffixes.resize(a.suffixes.size() + b.suffixes.size());
        const char* all = merged.bytes.data();
        std::merge(a.suffixes.begin(), a.suffixes.end(), b.suffixes.begin(), b.suffixes.end(),
                   merged.suffixes.begin(), [&](uint32_t x, uint32_t y) {
                       ++m_comparisons;
                       return std::strcmp(all + x, all + y) < 0;
                   });
        m_runs.pop_back();
        m_runs.back() = std::move(merged);
    }
}

bool CarvedTextIndex::StartsASuffix(const Run& run, std::string_view text) const
{
    const char* base = run.bytes.data();
    auto first = std::lower_bound(run.suffixes.begin(), run.suffixes.end(), text,
                                  [&](uint32_t s, std::string_view t) {
                                      ++m_comparisons;
                                      return CompareStart(base + s, t) < 0;
                                  });
    return first != run.suffixes.end() && CompareStart(base + *first, text) == 0;
}

// Whether a whole text kept is a prefix of text. The texts kept that are
// prefixes of text all sort before it, so each step looks at the greatest
// text not after the part of text still in question; when that one is no
// prefix, only a text within their common start can be, and the part
// shrinks to it.
bool CarvedTextIndex::HoldsAPrefixOf(std::string_view text) const
{
    std::string_view key = text;
    while (!key.empty()) {
        ++m_comparisons;
        auto it = m_whole.upper_bound(key);
        if (it == m_whole.begin())
            return false;
        --it;
        const std::string& kept = *it;
        size_t common = 0;
        while (common < kept.size() && common < key.size() && kept[common] == key[common])
            ++common;
        if (common == kept.size())
            return true;
        key = key.substr(0, common);
    }
    return m_whole.count(std::string_view());
}

bool CarvedTextIndex::Related(std::string_view text) const
{
    text = UpToNul(text);
    if (m_count == 0)
        return false;
    for (const std::string& kept : m_few) {
        ++m_comparisons;
        if (kept.find(text) != std::string::npos || text.find(kept) != std::string_view::npos)
            return true;
    }
    if (m_whole.empty())
        return false;
    if (text.empty() || m_whole.count(std::string_view()))
        return true;
    if (MayLieInside(text)) {
        Flush();
        for (const Run& run : m_runs) {
            if (StartsASuffix(run, text))
                return true;
        }
    }
    for (size_t at = 0; at < text.size(); ++at) {
        const size_t left = text.size() - at;
        if (left >= sizeof(uint32_t) && m_heads.count(Head(text.data() + at)) && HoldsAPrefixOf(text.substr(at)))
            return true;
        for (size_t n = 1; n < sizeof(uint32_t) && n <= left && !m_short.empty(); ++n) {
            ++m_comparisons;
            if (m_short.count(text.substr(at, n)))
                return true;
        }
    }
    return false;
}
