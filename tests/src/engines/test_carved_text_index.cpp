// The text half of the carved duplicate test: the index must answer as the
// plain walk over every text kept does, with work that does not grow with
// the number of texts times itself.
#include "src/CarvedTextIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

bool Walk(const std::vector<std::string>& kept, const std::string& text)
{
    for (const std::string& k : kept) {
        if (k.find(text) != std::string::npos || text.find(k) != std::string::npos)
            return true;
    }
    return false;
}

// Texts kept as the engine keeps them: one is added only when no text kept
// is related to it, so the index is asked before each addition.
TEST(CarvedTextIndex, AnswersAsTheWalkOverEveryText)
{
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        // A small alphabet makes containment common; texts of up to 22
        // bytes pass the window filter or not.
        const int letters = 2 + int(seed % 4);
        std::uniform_int_distribution<int> length(0, 2 + int(seed % 21));
        std::uniform_int_distribution<int> letter(0, letters - 1);
        CarvedTextIndex index;
        std::vector<std::string> kept;
        for (int i = 0; i < 300; ++i) {
            std::string text;
            for (int n = length(random); n > 0; --n)
                text += char('a' + letter(random));
            const bool related = Walk(kept, text);
            ASSERT_EQ(index.Related(text), related) << "seed " << seed << " text " << text;
            // Every tenth text is kept whatever the test says, as texts of
            // other dates are in the index over the whole chat.
            if (!related || i % 10 == 0) {
                index.Add(text);
                kept.push_back(text);
            }
        }
        EXPECT_EQ(index.size(), kept.size());
    }
}

TEST(CarvedTextIndex, Cases)
{
    struct Case {
        std::vector<std::string> kept;
        std::string text;
        bool related;
    };
    std::vector<std::string> many;
    for (int i = 0; i < 20; ++i)
        many.push_back("note " + std::to_string(1000 + i) + " end");
    const Case cases[] = {
        {{}, "abc", false},
        {{"abc"}, "", true},
        {{"abc"}, "abc", true},
        {{"abc"}, "xabcx", true},
        {{"abc"}, "b", true},
        {{"abc"}, "abd", false},
        {many, "note 1013 end", true},
        {many, "te 1019 e", true},
        {many, "x note 1000 end y", true},
        {many, "note 1020 end", false},
        {many, "note 10", true},
        {many, "end note", false},
        {{"ab", "abcd", "b", "zz"}, "abx", true},    // "ab" and "b" lie inside it
        {{"abcd", "abce", "abcf", "abcg", "abch", "abci", "abcj", "abck", "abcl", "abz"}, "abcz", false},
        {{"abcd", "abce", "abcf", "abcg", "abch", "abci", "abcj", "abck", "abcl", "bc"}, "abcz", true},
        {{"a\0b"}, "a", true},                       // a NUL ends a text
    };
    for (const Case& c : cases) {
        CarvedTextIndex index;
        for (const std::string& k : c.kept)
            index.Add(k);
        EXPECT_EQ(index.Related(c.text), c.related) << c.text;
    }
}

// Crash fixture for the carved-duplicate fault: 100,000 distinct texts of
// one chat and date, each tested before it is added. The comparisons stay
// within a small multiple of n * length * log2(n), where the walk over
// every earlier text makes n * n / 2 of them.
TEST(CarvedTextIndex, CarvedChatOfOneDateStaysNearLinear)
{
    const size_t n = 100000;
    CarvedTextIndex index;
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        const std::string text = "carved message " + std::to_string(7919 * i % 1000003) + " !";
        if (!index.Related(text)) {
            index.Add(text);
            ++kept;
        }
    }
    EXPECT_EQ(kept, n);
    const double bound = 8.0 * double(n) * 24 * std::log2(double(n));
    EXPECT_LT(double(index.comparisons()), bound);
    EXPECT_LT(double(index.comparisons()), double(n) * double(n) / 20);
}

} // namespace
