/*
 * Checks the country table and the three ways it is used: stripping a calling code from a number,
 * and finding a calling code by country letters or by MCC. Fixed cases pin the edge behaviour,
 * then AgreeWithEveryRow runs the same functions over the whole table. The table's own tests guard
 * the order and uniqueness that the lookups depend on. The last test runs test_country_code() in a
 * temporary working directory and compares the three files it writes with known content.
 */
#include "src/country/CountryCode.h"
#include "src/country/CountryTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct EraseCase
{
    std::string in;
    std::string out;
};

// Everything up to and including the code goes, even text before the plus: "213+376AD" becomes
// "AD". When nothing would be left, or no listed code follows the first plus, the text stays as it
// was.
TEST(EraseArea, StripsTheLongestKnownCodeAfterTheFirstPlus)
{
    using namespace std::string_literals;
    // The s suffix keeps characters behind an embedded NUL, which a plain literal would lose. The
    // last input is written in two pieces because "\012" would be read as one octal escape. There
    // the NUL itself counts as text remaining after +44, so the code is removed.
    const EraseCase cases[] = {
        {"+8613812345678", "13812345678"},
        {"+861", "1"},
        {"+12685551234", "5551234"},        // 1268 wins over 1
        {"+12125551234", "2125551234"},     // 212 is no listed area: code 1
        {"+1 2685551234", " 2685551234"},   // the blank ends the code after 1
        {"+7912", "912"},
        {"+2181234", "1234"},
        {"+86-138", "-138"},
        {"12+44 20", " 20"},
        {"213+376AD", "AD"},
        {"ab+44cd", "cd"},
        {"+44+86123", "+86123"},            // only the first "+" counts
        // nothing would remain after the code
        {"+44", "+44"},
        {"+7", "+7"},
        {"+1268", "+1268"},
        {"+86", "+86"},
        {"+", "+"},
        // no listed code after the first "+"
        {"+0123", "+0123"},
        {"+21412345", "+21412345"},
        {"++44123", "++44123"},
        {"+ 44123", "+ 44123"},
        {"+28123", "+28123"},
        // no "+" before the end or the first NUL
        {"008613812345678", "008613812345678"},
        {"13812345678", "13812345678"},
        {"", ""},
        {"12\0+44123"s, "12\0+44123"s},
        {"+44\0"s "12"s, "\0"s "12"s},
    };
    for (const EraseCase& c : cases) {
        // EraseArea edits its argument in place, so each case works on a copy and c.in stays
        // intact for the message.
        std::string text = c.in;
        CCountryCode::EraseArea(text);
        EXPECT_EQ(text, c.out) << "input: " << c.in;
    }
}

TEST(EraseArea, EveryFourDigitCodeBeatsTheOneDigitCode)
{
    // These 22 tails match the number of four-digit codes that ContentRules counts in the table.
    const char* areas[] = {"242", "246", "264", "268", "284", "340", "345", "441", "473", "481", "649",
                           "664", "670", "671", "758", "767", "784", "787", "809", "868", "869", "876"};
    for (const char* area : areas) {
        // For "+12425551234", stopping at the code 1 would leave "2425551234" instead of
        // "5551234".
        std::string text = std::string("+1") + area + "5551234";
        CCountryCode::EraseArea(text);
        EXPECT_EQ(text, "5551234") << area;
        // The same three digits after another code are not a code of their own.
        text = std::string("+7") + area;
        // "+7242" loses only the 7 and keeps "242".
        CCountryCode::EraseArea(text);
        EXPECT_EQ(text, area);
    }
}

struct LookupCase
{
    const char* key; // nullptr allowed
    const char* area;
};

TEST(Lookups, Country2Area)
{
    // Only the first two letters decide, and in upper case: "US-anything" finds +1 while "us"
    // finds nothing. Null, short and unlisted keys give an empty string.
    const LookupCase cases[] = {
        {nullptr, ""}, {"", ""}, {"U", ""}, {"US", "+1"}, {"USA", "+1"}, {"US-anything", "+1"},
        {"us", ""}, {"Us", ""}, {"uS", ""}, {"XK", ""}, {"XA", ""}, {"GG", "+1481"}, {"JE", "+44"},
        {"AN", "+599"}, {"CN", "+86"}, {"AD", "+376"}, {"ZW", "+263"}, {"CA", "+1"}, {"KZ", "+7"},
        {"RU", "+7"}, {"GP", "+590"}, {"MQ", "+596"}, {"PS", "+970"}, {"ZZ", ""}, {"1A", ""},
    };
    for (const LookupCase& c : cases)
        EXPECT_EQ(CCountryCode::Country2Area(c.key), c.area) << (c.key ? c.key : "(null)");
    // Tries the whole X range, so that a gap in the table under a first letter cannot lead to a
    // neighbouring row.
    for (char second = 'A'; second <= 'Z'; ++second) {
        const char key[] = {'X', second, '\0'};
        EXPECT_EQ(CCountryCode::Country2Area(key), "") << key;
    }
}

TEST(Lookups, MCC2Area)
{
    // The first three characters decide, so "46012" and "460abc" both count as 460. When countries
    // share an MCC the earlier row wins: 340 gives +590 from GP, not +596 from MQ, and 425 gives
    // +972 from IL, not +970 from PS.
    const LookupCase cases[] = {
        {nullptr, ""}, {"", ""}, {"4", ""}, {"46", ""}, {"460", "+86"}, {"46012", "+86"},
        {"460abc", "+86"}, {"461", "+86"}, {"340", "+590"}, {"425", "+972"}, {"---", ""},
        {"200", ""}, {"320", ""}, {"999", ""}, {"000", ""}, {"4a0", ""}, {"46 ", ""}, {"+46", ""},
        {"302", "+1"}, {"310", "+1"}, {"316", "+1"}, {"317", ""}, {"250", "+7"}, {"401", "+7"},
        {"234", "+44"}, {"235", "+44"}, {"424", "+971"}, {"430", "+971"}, {"431", "+971"},
    };
    for (const LookupCase& c : cases)
        EXPECT_EQ(CCountryCode::MCC2Area(c.key), c.area) << (c.key ? c.key : "(null)");
}

// Every row agrees with the lookups and the stripping, as the dump checks.
TEST(Lookups, AgreeWithEveryRow)
{
    std::map<std::string, std::string> firstAreaOfMcc;
    for (const tagCountryCode& row : g_CountryCode) {
        EXPECT_EQ(CCountryCode::Country2Area(row.strCountry.c_str()), row.strArea) << row.strCountry;
        // emplace keeps an entry that is already there, so the map remembers the first row of a
        // shared MCC, just as the lookup must.
        firstAreaOfMcc.emplace(row.strMCC, row.strArea);
        // Rows marked "---" have no MCC, and looking up that marker must find nothing.
        const std::string expected = row.strMCC == "---" ? "" : firstAreaOfMcc[row.strMCC];
        EXPECT_EQ(CCountryCode::MCC2Area(row.strMCC.c_str()), expected) << row.strCountry;
        // Row 0 becomes "213+376AD". The country letters end the run of digits, so exactly the
        // row's own code has to be removed.
        std::string joined = row.strMCC + row.strArea + row.strCountry;
        CCountryCode::EraseArea(joined);
        EXPECT_EQ(joined, row.strCountry);
    }
}

TEST(CountryTable, RowsNamedByTheirIndex)
{
    struct Expect
    {
        std::size_t index;
        const char* mcc;
        const char* country;
        const char* area;
    };
    // Fixed positions reveal an inserted, lost or swapped row. Order carries meaning here: GB
    // lists 235 before 234, and for a shared MCC the first row is the answer.
    const Expect rows[] = {
        {0, "213", "AD", "+376"},   {79, "235", "GB", "+44"},  {80, "234", "GB", "+44"},
        {84, "---", "GG", "+1481"}, {90, "340", "GP", "+590"}, {104, "425", "IL", "+972"},
        {113, "---", "JE", "+44"},  {116, "441", "JP", "+81"}, {117, "440", "JP", "+81"},
        {122, "654", "KM", "+269"}, {152, "340", "MQ", "+596"}, {185, "425", "PS", "+970"},
        {251, "---", "YT", "+269"}, {68, "---", "EH", "+210"}, {254, "648", "ZW", "+263"},
    };
    for (const Expect& e : rows) {
        const tagCountryCode& row = g_CountryCode[e.index];
        EXPECT_EQ(row.strMCC, e.mcc) << e.index;
        EXPECT_EQ(row.strCountry, e.country) << e.index;
        EXPECT_EQ(row.strArea, e.area) << e.index;
    }
    EXPECT_EQ(g_CountryCode[0].strEnglishName, "Andorra");
    EXPECT_EQ(g_CountryCode[0].strChineseName, "安道爾");
    EXPECT_EQ(g_CountryCode[254].strEnglishName, "Zimbabwe");
    for (std::size_t i = 232; i <= 238; ++i) {
        EXPECT_EQ(g_CountryCode[i].strCountry, "US");
        // Rows 232 to 238 hold MCC 310 to 316, one step per row.
        EXPECT_EQ(g_CountryCode[i].strMCC, std::to_string(310 + (i - 232)));
    }
}

bool AllDigits(const std::string& s)
{
    // An empty string is refused explicitly, because a search for a non-digit would find none in
    // it and let it pass.
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Walks the table once to check each row's form and collect its values, then compares the totals.
// A deliberate change to the table means updating the counts below.
TEST(CountryTable, ContentRules)
{
    std::set<std::string> countries, mccs, areas;
    std::vector<std::string> noMcc;
    std::map<std::string, std::string> rowOfCountry;
    int dependent = 0;
    for (std::size_t i = 0; i < kCountryCodeCount; ++i) {
        const tagCountryCode& row = g_CountryCode[i];
        SCOPED_TRACE(i);
        // Fatal, because the next lines read both letters by index.
        ASSERT_EQ(row.strCountry.size(), 2u);
        EXPECT_TRUE(row.strCountry[0] >= 'A' && row.strCountry[0] <= 'Z');
        EXPECT_TRUE(row.strCountry[1] >= 'A' && row.strCountry[1] <= 'Z');
        EXPECT_TRUE(row.strMCC == "---" || (row.strMCC.size() == 3 && AllDigits(row.strMCC)));
        // A plus and one digit is the minimum and four digits the maximum, hence sizes 2 to 5.
        ASSERT_GE(row.strArea.size(), 2u);
        EXPECT_LE(row.strArea.size(), 5u);
        EXPECT_EQ(row.strArea[0], '+');
        EXPECT_TRUE(AllDigits(row.strArea.substr(1)));
        EXPECT_FALSE(row.strChineseName.empty());
        EXPECT_FALSE(row.strEnglishName.empty());
        if (i > 0) {
            // Equal neighbours are allowed, since a country with several MCCs has several rows.
            EXPECT_LE(g_CountryCode[i - 1].strCountry, row.strCountry);
        }
        // Rows of one ISO code agree in calling code and names.
        const std::string rest = row.strArea + "|" + row.strChineseName + "|" + row.strEnglishName;
        // For a country already seen, emplace returns the older entry, so the next line compares
        // this row with the country's first one.
        const auto seen = rowOfCountry.emplace(row.strCountry, rest);
        EXPECT_EQ(seen.first->second, rest);
        countries.insert(row.strCountry);
        areas.insert(row.strArea);
        if (row.strMCC == "---")
            noMcc.push_back(row.strCountry);
        else
            mccs.insert(row.strMCC);
        const std::string& cn = row.strChineseName;
        // Counts names that end in a bracketed part, such as "馬提尼克 (法國)".
        if (cn.size() > 2 && cn.back() == ')' && cn.find(" (") != std::string::npos)
            ++dependent;
    }
    EXPECT_EQ(countries.size(), 242u);
    EXPECT_EQ(mccs.size(), 234u);
    EXPECT_EQ(dependent, 28);
    const std::vector<std::string> expectedNoMcc = {"AN", "AQ", "AX", "BL", "BQ", "CC", "CX",
                                                    "EH", "GG", "IO", "JE", "NF", "PN", "SH",
                                                    "SJ", "SS", "TK", "TV", "YT"};
    // Comparing lists rather than sets also demands one row for each of these countries, in table
    // order.
    EXPECT_EQ(noMcc, expectedNoMcc);

    std::map<std::size_t, int> byLength;
    for (const std::string& area : areas) {
        // The plus is not a digit, so "+376" counts under 3. The four groups checked below add up
        // to the 229 distinct codes.
        ++byLength[area.size() - 1];
        // Apart from "+1", no calling code begins another.
        for (const std::string& other : areas) {
            // Because of this rule the longest match matters only for numbers beginning with 1;
            // elsewhere at most one code can fit.
            if (other != area && area != "+1") {
                EXPECT_NE(other.compare(0, area.size(), area), 0) << area << " begins " << other;
            }
        }
    }
    EXPECT_EQ(areas.size(), 229u);
    EXPECT_EQ(byLength, (std::map<std::size_t, int>{{1, 2}, {2, 44}, {3, 161}, {4, 22}}));
}

TEST(CountryTable, CopiedRowIsIndependent)
{
    // A snapshot taken first, so the table can be compared with itself after the copy is changed.
    const tagCountryCode before = g_CountryCode[49];
    tagCountryCode copy = g_CountryCode[49];
    EXPECT_EQ(copy.strMCC, "460");
    EXPECT_EQ(copy.strChineseName, "中華人民共和國");
    copy.strMCC = "999";
    copy.strChineseName.clear();
    EXPECT_EQ(g_CountryCode[49].strMCC, before.strMCC);
    EXPECT_EQ(g_CountryCode[49].strChineseName, before.strChineseName);
}

// Runs the dump in a fresh working directory and restores the old one.
class CountryDump : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldDir = std::filesystem::current_path();
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/country-dump-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The dump uses bare file names, so the working directory decides where they land.
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override
    {
        // Leave the directory before deleting it; later tests in the process need a valid one.
        std::filesystem::current_path(m_oldDir);
        std::filesystem::remove_all(m_dir);
    }
    static std::string Read(const char* name)
    {
        std::ifstream in(name, std::ios::binary);
        // Tells a missing file from an empty one, as both would return an empty string.
        EXPECT_TRUE(in.good()) << name;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path m_oldDir;
    std::filesystem::path m_dir;
};

TEST_F(CountryDump, WritesOnlyTheRowsThatDisagree)
{
    // Stale content must be replaced, not appended to.
    for (const char* name : {"country.txt", "mcc.txt", "area.txt"})
        std::ofstream(name) << "stale\n";

    // The second run starts from the first run's files, so appending would double the content.
    for (int run = 0; run < 2; ++run) {
        test_country_code();
        EXPECT_EQ(Read("country.txt"), "");
        EXPECT_EQ(Read("area.txt"), "");

        const std::string mcc = Read("mcc.txt");
        // Counts bytes, with each Chinese character taking several in UTF-8.
        EXPECT_EQ(mcc.size(), 1385u);
        std::vector<std::string> lines;
        std::istringstream stream(mcc);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        // The 19 rows without an MCC, plus MQ and PS, whose MCC belongs to an earlier row.
        ASSERT_EQ(lines.size(), 21u);
        EXPECT_EQ(mcc.back(), '\n');
        const char* order[] = {"AN", "AQ", "AX", "BL", "BQ", "CC", "CX", "EH", "GG", "IO", "JE",
                               "MQ", "NF", "PN", "PS", "SH", "SJ", "SS", "TK", "TV", "YT"};
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // In {"---", "AN" the country letters begin at offset 9.
            EXPECT_EQ(lines[i].substr(9, 2), order[i]) << lines[i];
            const std::string emptyEnd = "}------\"\"";
            if (lines[i].compare(0, 5, "{\"---") == 0) {
                EXPECT_EQ(lines[i].substr(lines[i].size() - emptyEnd.size()), emptyEnd) << lines[i];
            }
        }
        EXPECT_EQ(lines[0], "{\"---\", \"AN\", \"+599\", \"荷属安的列斯\", \"Netherland Antilles\"}------\"\"");
        // The part after the dashes is what the lookup returned: the row says +596, but 340 leads
        // to +590.
        EXPECT_EQ(lines[11], "{\"340\", \"MQ\", \"+596\", \"馬提尼克 (法國)\", \"Martinique\"}------\"+590\"");
        EXPECT_EQ(lines[14], "{\"425\", \"PS\", \"+970\", \"巴勒斯坦\", \"Palestinian\"}------\"+972\"");
    }
}

} // namespace
