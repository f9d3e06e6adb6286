#pragma once
// The texts of the carved messages kept so far (of one chat and date), for
// the duplicate test of a new carved message: does a text kept contain the
// new text, or lie inside it? ("Inside" means occurs as a substring.)
//
// A carved chat can hold hundreds of thousands of messages that share one
// date, so comparing the new text with every text kept is quadratic. The
// index answers instead in time that grows with the length of the new text
// and the logarithm of the number of texts. A text lies inside a kept text
// when it starts one of the kept suffixes: every suffix of every text kept
// lies in sorted runs (a suffix array per run; a run is merged with the next
// while at most twice its size, so there are O(log n) runs), made only when
// a filter of the kept texts' eight-byte windows lets a search through. A
// kept text lies inside the new one when it starts one of the new text's
// suffixes: the whole texts lie in a sorted set, looked up only where the
// new text goes on as one of them starts.
//
// Texts hold no NUL (carved texts are C strings); a NUL ends a text. Memory
// is about eight bytes per byte kept. Not thread-safe, not even Related,
// which may build runs.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class CarvedTextIndex {
public:
    void Add(std::string_view text);
    // Whether some text kept contains text or lies inside it.
    bool Related(std::string_view text) const;
    size_t size() const { return m_count; }

    // Text comparisons made by Add and Related since the index was made:
    // the work the index does, for its tests.
    uint64_t comparisons() const { return m_comparisons; }

private:
    struct Run {
        std::string bytes;               // the texts, each followed by a NUL
        std::vector<uint32_t> suffixes;  // offsets into bytes, in suffix order
        size_t texts = 0;
    };
    void Keep(std::string_view text);
    void FilterWindows(std::string_view text);
    bool MayLieInside(std::string_view text) const;
    void Flush() const;
    bool StartsASuffix(const Run& run, std::string_view text) const;
    bool HoldsAPrefixOf(std::string_view text) const;

    // The first few texts are compared one by one: most chats are small,
    // and a run costs more than that.
    std::vector<std::string> m_few;
    // Runs are made when a search needs them (see Flush); the texts kept
    // since are pending.
    mutable std::vector<Run> m_runs;
    mutable std::vector<const std::string*> m_pending;
    std::set<std::string, std::less<>> m_whole;
    // The first four bytes of each whole text of four or more, and the
    // shorter texts: a text can only start at a place that starts like one.
    std::unordered_set<uint32_t> m_heads;
    std::unordered_set<std::string_view> m_short;
    // A Bloom filter of the eight-byte windows of the texts kept: a text
    // lies inside one only when every window of it is there, so the runs
    // are searched only then. It is made anew, twice as large, as it fills.
    std::vector<uint64_t> m_windowBits;
    size_t m_windows = 0;
    size_t m_count = 0;
    mutable uint64_t m_comparisons = 0;
};
