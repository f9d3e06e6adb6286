#include "platform/plist/PlistCodec.h"
#include "platform/plist/PlistKeyHash.h"
#include "tests/platform/plist/PlistFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using plist::Format;
using plist::Node;

namespace {

Node sample()
{
    Node root = Node::dict();
    root.set("Device Name", Node::string("Ann's iPhone \xe4\xb8\xad"))
        .set("IsEncrypted", Node::boolean(true))
        .set("Count", Node::integer(-42))
        .set("Big", Node::unsignedInteger(0xfffffffffull))
        .set("Ratio", Node::real(2.5))
        .set("Last Backup Date", Node::date(441806400.0))
        .set("Key Bag", Node::data(std::string("\0\1\2\xff", 4)))
        .set("Apps", Node::array().append(Node::string("a")).append(Node::dict().set("x", Node::integer(1))));
    return root;
}

std::string pythonRead(const std::string& path)
{
    const char* py = std::getenv("RR_PYTHON");
    const std::string cmd = std::string(py ? py : "/usr/bin/python3") +
                            " -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb'));"
                            " print(d['Device Name'], d['IsEncrypted'], d['Count'], d['Ratio'],"
                            " d['Last Backup Date'].isoformat(), d['Key Bag'].hex(), d['Apps'][1]['x'])\" '" +
                            path + "'";
    return plistfixture::CommandOutput(cmd);
}

// A binary property list of `depth` arrays, each holding `fan` references
// to the next one; the last is empty.
std::string chain(int depth, int fan)
{
    std::string bin = "bplist00";
    std::string offsets;
    for (int i = 0; i < depth; ++i) {
        for (int shift = 24; shift >= 0; shift -= 8)
            offsets += char((bin.size() >> shift) & 0xff);
        if (i + 1 == depth) {
            bin += '\xa0';
            continue;
        }
        bin += char(0xa0 | fan);
        for (int k = 0; k < fan; ++k) {
            bin += char(((i + 1) >> 8) & 0xff); // 2-byte object references
            bin += char((i + 1) & 0xff);
        }
    }
    const std::size_t tableAt = bin.size();
    bin += offsets;
    std::string trailer(32, '\0');
    trailer[6] = 4; // offset size
    trailer[7] = 2; // object reference size
    for (int i = 0; i < 8; ++i) {
        trailer[8 + 7 - i] = char((uint64_t(depth) >> (8 * i)) & 0xff);
        trailer[24 + 7 - i] = char((uint64_t(tableAt) >> (8 * i)) & 0xff);
    }
    return bin + trailer;
}

} // namespace

TEST(Plist, RoundTripsXmlAndBinaryAndPlistlibAgrees)
{
    const Node root = sample();
    for (Format format : {Format::Xml, Format::Binary}) {
        const std::string bytes = plist::ToBytes(root, format);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.compare(0, 6, format == Format::Binary ? "bplist" : "<?xml "), 0);
        const Node back = plist::FromBytes(bytes);
        EXPECT_EQ(back.stringAt("Device Name"), std::string("Ann's iPhone \xe4\xb8\xad"));
        EXPECT_EQ(back.boolAt("IsEncrypted"), true);
        EXPECT_EQ(back.integerAt("Count"), -42);
        EXPECT_EQ(back.find("Big")->unsignedValue(), 0xfffffffffull);
        EXPECT_EQ(back.numberAt("Ratio"), 2.5);
        EXPECT_EQ(back.numberAt("Count"), -42.0);
        EXPECT_EQ(back.dateAt("Last Backup Date"), 441806400.0);
        EXPECT_EQ(back.dataAt("Key Bag"), std::string("\0\1\2\xff", 4));
        EXPECT_EQ(back.find("Apps")->at(1).integerAt("x"), 1);
        // Typed lookups refuse the wrong type and missing keys.
        EXPECT_EQ(back.stringAt("IsEncrypted"), std::nullopt);
        EXPECT_EQ(back.boolAt("missing"), std::nullopt);
        EXPECT_EQ(back.numberAt("Device Name"), std::nullopt);

        // A folder of the test's own: a fixed name in the shared temporary
        // folder may be another user's file.
        std::string folder = ::testing::TempDir() + "plist-XXXXXX";
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        const std::string path = folder + (format == Format::Xml ? "/t.xml.plist" : "/t.bin.plist");
        ASSERT_TRUE(plist::WriteFile(root, path, format));
        const Node fromFile = plist::FromFile(path);
        EXPECT_EQ(fromFile.keys(), back.keys());
        EXPECT_EQ(pythonRead(path), "Ann's iPhone \xe4\xb8\xad True -42 2.5 2015-01-01T12:00:00 000102ff 1\n");
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
    EXPECT_TRUE(plist::ToBytes(Node(), Format::Xml).empty());
    EXPECT_FALSE(plist::WriteFile(root, "/nonexistent-dir/x.plist", Format::Xml));
}

TEST(Plist, MalformedInputGivesANullNode)
{
    const std::string good = plist::ToBytes(sample(), Format::Binary);
    std::string badOffsets = good;
    // The trailer's offset-table position pointed past the end of the file.
    for (std::size_t i = badOffsets.size() - 8; i < badOffsets.size(); ++i)
        badOffsets[i] = '\xff';
    // One array whose only element is itself.
    std::string cyclic = std::string("bplist00\xa1\x00\x08", 11) + std::string(6, '\0') + "\x01\x01" +
                         std::string(7, '\0') + "\x01" + std::string(8, '\0') + std::string(7, '\0') + "\x0a";

    std::string deepXml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 100000; ++i)
        deepXml += "<array>";
    const std::string deepBin = chain(50000, 1);
    // 40 levels of two references each to the next level: a small file whose
    // naive expansion has 2^40 objects.
    const std::string laughs = chain(40, 2);

    // A NUL inside a string (libplist asserts on those in its accessors).
    std::string nulString = plist::ToBytes(Node::dict().set("key", Node::string("xyz")), Format::Binary);
    nulString[nulString.find("xyz") + 1] = '\0';

    using plist::ParseStatus;
    const std::pair<std::string, ParseStatus> cases[] = {
        {"", ParseStatus::Malformed},
        {nulString, ParseStatus::Malformed},
        {"garbage that is no property list", ParseStatus::Malformed},
        {"<?xml version=\"1.0\"?><plist><dict><key>a</key>", ParseStatus::Malformed},
        {"<?xml version=\"1.0\"?><plist><dict><key>a</key><string>x</dict></plist>", ParseStatus::Malformed},
        {good.substr(0, good.size() / 2), ParseStatus::Malformed},
        {badOffsets, ParseStatus::Malformed},
        {std::string("bplist00") + std::string(40, '\xff'), ParseStatus::Malformed},
        {deepXml, ParseStatus::TooDeep},
        {deepBin, ParseStatus::TooDeep},
        {laughs, ParseStatus::TooCostly},
        {cyclic, ParseStatus::TooDeep},
        {good + std::string(plist::kMaxPlistBytes, ' '), ParseStatus::TooLarge},
    };
    for (const auto& c : cases) {
        plist::ParseWork work;
        EXPECT_TRUE(plist::FromBytes(c.first, &work).isNull()) << c.first.substr(0, 40);
        EXPECT_EQ(work.status, c.second) << c.first.substr(0, 40);
    }
    // The same shapes within bounds parse.
    plist::ParseWork work;
    EXPECT_EQ(plist::FromBytes(chain(100, 1), &work).type(), Node::Type::Array);
    EXPECT_EQ(work.status, ParseStatus::Parsed);
    EXPECT_EQ(plist::FromBytes(chain(8, 2)).type(), Node::Type::Array);
    EXPECT_TRUE(plist::FromFile("/nonexistent/file.plist", &work).isNull());
    EXPECT_EQ(work.status, ParseStatus::Unreadable);
}

TEST(Plist, EveryOneByteCorruptionIsSurvived)
{
    // Each byte of a valid file in turn set to 0x00, 0x7f and 0xff: the
    // parse gives a tree or a null node, and never crashes (run under the
    // sanitizers to see reads out of bounds).
    for (Format format : {Format::Binary, Format::Xml}) {
        const std::string good = plist::ToBytes(sample(), format);
        int parsed = 0;
        for (std::size_t i = 0; i < good.size(); ++i) {
            for (char v : {'\x00', '\x7f', '\xff'}) {
                std::string bad = good;
                bad[i] = v;
                parsed += plist::FromBytes(bad).isNull() ? 0 : 1;
            }
        }
        EXPECT_GT(parsed, 0);
    }
}

namespace {

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">";

// `depth` levels of open, leaf, then as many of close, inside a plist element.
std::string nestedXml(const std::string& open, const std::string& close, int depth, const std::string& leaf = "")
{
    std::string xml = kXmlHead;
    for (int i = 0; i < depth; ++i)
        xml += open;
    xml += leaf;
    for (int i = 0; i < depth; ++i)
        xml += close;
    return xml + "</plist>";
}

// Three objects: an array of `fan` references to a second array of `fan`
// references to one string, so the expansion visits fan * fan + fan + 1
// objects.
std::string sharedFan(int fan)
{
    std::string bin = "bplist00";
    std::vector<uint32_t> offsets;
    for (int level = 0; level < 2; ++level) {
        offsets.push_back(uint32_t(bin.size()));
        bin += '\xaf';
        bin += '\x11'; // a two-byte count follows
        bin += char(fan >> 8);
        bin += char(fan & 0xff);
        for (int k = 0; k < fan; ++k) {
            bin += '\0';
            bin += char(level + 1);
        }
    }
    offsets.push_back(uint32_t(bin.size()));
    bin += "\x51x";
    const std::size_t tableAt = bin.size();
    for (uint32_t at : offsets)
        for (int shift = 24; shift >= 0; shift -= 8)
            bin += char((at >> shift) & 0xff);
    std::string trailer(32, '\0');
    trailer[6] = 4;
    trailer[7] = 2;
    trailer[15] = 3; // objects
    for (int i = 0; i < 8; ++i)
        trailer[24 + 7 - i] = char((uint64_t(tableAt) >> (8 * i)) & 0xff);
    return bin + trailer;
}

} // namespace

// Crash fixture for the XML-depth fault: 200,000 levels of containers whose
// tags a literal match misses, or whose end tags hide in comments or CDATA,
// are refused after walking a few hundred tags; the same shapes within the
// depth limit parse.
TEST(Plist, XmlNestedPastTheLimitWhateverTheTags)
{
    struct Case {
        const char* what;
        std::string open;
        std::string close;
        std::string leaf;
        Node::Type type;
    };
    const Case cases[] = {
        {"spaced array", "<array >", "</array>", "", Node::Type::Array},
        {"spaced dict", "<dict\n><key>k</key>", "</dict >", "<true/>", Node::Type::Dict},
        {"attribute", "<array a=\"1\">", "</array>", "", Node::Type::Array},
        {"end tag in a comment", "<array><!-- </array> -->", "</array>", "", Node::Type::Array},
        {"end tag in CDATA", "<array><string><![CDATA[</array>]]></string>", "</array>", "", Node::Type::Array},
    };
    for (const Case& c : cases) {
        plist::ParseWork work;
        EXPECT_TRUE(plist::FromBytes(nestedXml(c.open, c.close, 200000, c.leaf), &work).isNull()) << c.what;
        EXPECT_LT(work.visited, 5u * plist::kMaxPlistDepth) << c.what; // at most four tags a level
        const Node within = plist::FromBytes(nestedXml(c.open, c.close, plist::kMaxPlistDepth, c.leaf));
        EXPECT_EQ(within.type(), c.type) << c.what;
        EXPECT_TRUE(plist::FromBytes(nestedXml(c.open, c.close, plist::kMaxPlistDepth + 2, c.leaf)).isNull())
            << c.what;
    }
    // Tags no two readings agree on are refused.
    EXPECT_TRUE(plist::FromBytes(nestedXml("<array a=\">\">", "</array>", 2)).isNull());
    EXPECT_TRUE(plist::FromBytes(std::string(kXmlHead) + "</array></array><array></plist>").isNull());
}

// Crash fixture for the decoded-size fault: an 8 KB binary list whose two
// arrays of 1,999 references expand to just under four million objects is
// refused for its memory after a walk bounded by its size; the same shape
// with 100 references each still parses.
TEST(Plist, BinarySharedObjectsBoundedByTheFileSize)
{
    const std::string fan = sharedFan(1999);
    EXPECT_LT(fan.size(), 8200u);
    plist::ParseWork work;
    EXPECT_TRUE(plist::FromBytes(fan, &work).isNull());
    EXPECT_EQ(work.status, plist::ParseStatus::TooCostly);
    // The walk stops once the budget is spent, at a couple of hundred bytes
    // an object.
    EXPECT_LE(work.visited * 200, plist::DecodeBudget(fan.size()));
    const Node small = plist::FromBytes(sharedFan(100), &work);
    ASSERT_EQ(small.type(), Node::Type::Array);
    EXPECT_EQ(small.at(99).at(99).stringValue(), "x");
    EXPECT_EQ(work.visited, 100u * 100u + 100u + 1u);
}

// A NUL inside an XML string is refused as the binary form's is; a run of
// NULs after the document is not part of it.
TEST(Plist, XmlNulInsideAStringIsRefused)
{
    const std::string body = std::string(kXmlHead) + "<dict><key>k</key><string>a";
    const std::string tail = "b</string></dict></plist>";
    EXPECT_TRUE(plist::FromBytes(body + std::string(1, '\0') + tail).isNull());
    EXPECT_TRUE(plist::FromBytes(body + "&#0;" + tail).isNull());
    const Node fine = plist::FromBytes(body + tail + std::string(3, '\0'));
    EXPECT_EQ(fine.stringAt("k"), std::string("ab"));
}

// Fixture for the dictionary-size fault: 200,000 keys (a 6 MB list; a
// DeviceLink frame holds several times as many) decode in a moment rather
// than the better part of a minute, with or without keys the file repeats.
// Keys keep the order of the file; a repeated key keeps its first place and
// takes the last value, in the binary form as in XML. The bound only
// catches a decode that has turned quadratic again; the speed itself is
// measured by bench_plist.
TEST(Plist, LargeDictionariesDecodeInLinearTime)
{
    constexpr std::size_t kKeys = 200000;
    auto name = [](std::size_t i) { return "Snapshot/" + std::to_string(1000000 + i); };
    for (bool repeats : {false, true}) {
        // With repeats, key i - 500 of every thousand comes again at i + 499.
        auto repeated = [&](std::size_t i) { return repeats && i % 1000 == 999; };
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < kKeys; ++i)
            keys.push_back(repeated(i) ? name(i - 500) : name(i));
        const std::string bytes = plistfixture::BigDictionary(keys);

        const auto start = std::chrono::steady_clock::now();
        const Node dict = plist::FromBytes(bytes);
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(tookMs, 20000) << repeats;

        ASSERT_TRUE(dict.isDict());
        ASSERT_EQ(dict.size(), repeats ? kKeys - kKeys / 1000 : kKeys);
        std::size_t at = 0;
        for (std::size_t i = 0; i < kKeys; ++i) {
            if (repeated(i))
                continue;
            const std::size_t last = repeated(i + 500) ? i + 500 : i;
            ASSERT_EQ(dict.keys()[at], name(i)) << at;
            ASSERT_EQ(dict.at(at).integerValue(), int64_t(last)) << at;
            ASSERT_EQ(dict.integerAt(name(i)), int64_t(last)) << at;
            ++at;
        }
        EXPECT_FALSE(dict.find(name(kKeys)));
    }

    // The same rule in XML, and for a dictionary built in code.
    std::string xml = kXmlHead + std::string("<dict>");
    for (std::size_t i = 0; i < 40; ++i)
        xml += "<key>k" + std::to_string(i % 30) + "</key><integer>" + std::to_string(i) + "</integer>";
    const Node fromXml = plist::FromBytes(xml + "</dict></plist>");
    Node built = Node::dict();
    for (std::size_t i = 0; i < 40; ++i)
        built.set("k" + std::to_string(i % 30), Node::integer(int64_t(i)));
    for (const Node* small : {&fromXml, static_cast<const Node*>(&built)}) {
        ASSERT_EQ(small->size(), 30u);
        EXPECT_EQ(small->keys()[29], "k29");
        EXPECT_EQ(small->integerAt("k5"), 35);
        EXPECT_EQ(small->integerAt("k29"), 29);
    }
    // A copy keeps its own index.
    Node copy = built;
    built.set("k30", Node::integer(99));
    EXPECT_FALSE(copy.find("k30"));
    EXPECT_EQ(copy.integerAt("k7"), 37);
    EXPECT_EQ(built.integerAt("k30"), 99);
}

// The keyed hash is SipHash-2-4: the reference values of its authors for
// the key 00 01 .. 0f and the messages "" and 00 01 .. 0e.
TEST(Plist, KeyHashIsSipHash24)
{
    const uint64_t k0 = 0x0706050403020100ull;
    const uint64_t k1 = 0x0f0e0d0c0b0a0908ull;
    std::string fifteen;
    for (char c = 0; c < 15; ++c)
        fifteen += c;
    EXPECT_EQ(plist::keyhash::SipHash24(k0, k1, ""), 0x726fdb47dd0e0e31ull);
    EXPECT_EQ(plist::keyhash::SipHash24(k0, k1, fifteen), 0xa129ca6149be45e5ull);
    // The process's key is not the all-zero one.
    EXPECT_NE(plist::keyhash::Hash(fifteen), plist::keyhash::SipHash24(0, 0, fifteen));
}

// The XML form's dictionaries are built by the layer from what libplist
// reads as arrays of keys and values: the trees are those libplist's own
// dictionaries gave, for every way of writing a dictionary or a key and
// with its reading of keys out of place.
TEST(Plist, XmlDictionariesReadAsLibplistReadsThem)
{
    auto dict = [](std::vector<std::pair<std::string, Node>> entries) {
        Node d = Node::dict();
        for (auto& e : entries)
            d.set(e.first, std::move(e.second));
        return d;
    };
    const Node yes = Node::boolean(true);
    struct Case {
        const char* what;
        const char* body;
        Node read;
    };
    const Case cases[] = {
        {"spaced tags with attributes", "<dict ><key a=\"1\">a</key ><true/></dict >", dict({{"a", yes}})},
        {"empty either way", "<array><dict/><dict></dict></array>",
         Node::array().append(Node::dict()).append(Node::dict())},
        {"nested", "<dict><key>k</key><dict><key>k</key><array><dict/></array></dict></dict>",
         dict({{"k", dict({{"k", Node::array().append(Node::dict())}})}})},
        {"a key of entities, CDATA and a comment",
         "<dict><key>a<![CDATA[<x>]]>&amp;&#x41;</key><!-- c --><string>v</string></dict>",
         dict({{"a<x>&A", Node::string("v")}})},
        {"white space in a key", "<dict><key> a </key><true/></dict>", dict({{" a ", yes}})},
        {"an empty key", "<dict><key></key><true/></dict>", dict({{"", yes}})},
        {"a repeated key",
         "<dict><key>a</key><string>1</string><key>b</key><string>2</string><key>a</key><string>3</string></dict>",
         dict({{"a", Node::string("3")}, {"b", Node::string("2")}})},
        {"keys where values belong", "<array><key>a</key><key/></array>",
         Node::array().append(Node::string("a")).append(Node::string(""))},
        {"a key as a value", "<dict><key>a</key><key>b</key></dict>", dict({{"a", Node::string("b")}})},
        {"a last key without a value", "<dict><key>a</key><true/><key>b</key></dict>", dict({{"a", yes}})},
        {"a value where a key belongs", "<dict><true/></dict>", Node()},
        {"an empty key element as a key", "<dict><key/><true/></dict>", Node()},
        {"a dictionary where a key belongs", "<dict><dict/><true/></dict>", Node()},
        {"a key closed as a string", "<dict><key>a</string><true/></dict>", Node()},
        {"a dictionary closed as an array", "<dict><key>a</key><true/></array>", Node()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plist::FromBytes(std::string(kXmlHead) + c.body + "</plist>"), c.read) << c.what;
}

// Fixture for the colliding-keys fault: 200,000 keys that the layer's key
// table and the binary writer's pool once filed under one slot (libstdc++'s
// unkeyed std::hash agrees on their low 32 bits), and as many that
// libplist's XML reader files under one of its hash chains or that come
// twice, made a 5 MB frame take minutes to decode, Node::set some 40 s and
// the binary write 25 s, where ordinary keys take a fraction of a second.
// Keys keep the order of the file; a repeated key keeps its first place
// and takes the last value. The bounds only catch a structure that has
// turned quadratic again.
TEST(Plist, CollidingKeysCostLinearTime)
{
    constexpr std::size_t kKeys = 200000;
    using Clock = std::chrono::steady_clock;
    auto millisecondsOf = [](const std::function<void()>& run) {
        const auto start = Clock::now();
        run();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    const std::vector<std::string> slotKeys = plistfixture::StdHashCollidingKeys(kKeys, 24);
    ASSERT_EQ(slotKeys.size(), kKeys);
    const std::vector<std::string> chainKeys = plistfixture::LibplistChainCollidingKeys(kKeys);
    std::vector<std::string> twice;
    for (std::size_t i = 0; i < kKeys; ++i)
        twice.push_back("Snapshot/" + std::to_string(1000000 + i % (kKeys / 2)));

    struct Decode {
        const char* what;
        std::string bytes;
        const std::vector<std::string>& keys;
    };
    const Decode decodes[] = {
        {"binary, one slot of the old hash", plistfixture::BigDictionary(slotKeys), slotKeys},
        {"XML, one chain of libplist's", plistfixture::BigXmlDictionary(chainKeys), chainKeys},
        {"XML, every key twice", plistfixture::BigXmlDictionary(twice), twice},
    };
    for (const Decode& d : decodes) {
        Node dict;
        EXPECT_LT(millisecondsOf([&] { dict = plist::FromBytes(d.bytes); }), 20000) << d.what;
        ASSERT_TRUE(dict.isDict()) << d.what;
        // Key i of the file, or of its first half when every key comes
        // twice, with the value of its last entry.
        const std::size_t distinct = &d.keys == &twice ? kKeys / 2 : kKeys;
        ASSERT_EQ(dict.size(), distinct) << d.what;
        for (const std::size_t i : {std::size_t(0), distinct / 2, distinct - 1}) {
            EXPECT_EQ(dict.keys()[i], d.keys[i]) << d.what;
            EXPECT_EQ(dict.integerAt(d.keys[i]), int64_t(i + kKeys - distinct)) << d.what;
        }
    }

    Node built = Node::dict();
    EXPECT_LT(millisecondsOf([&] {
                  for (std::size_t i = 0; i < kKeys; ++i)
                      built.set(slotKeys[i], Node::integer(int64_t(i)));
              }),
              20000);
    ASSERT_EQ(built.size(), kKeys);
    EXPECT_EQ(built.integerAt(slotKeys[kKeys / 2]), int64_t(kKeys / 2));

    // The writer pooled a key with its kind and its object's header before
    // it: for a key of 20 ASCII characters, these four bytes.
    const std::vector<std::string> poolKeys = plistfixture::StdHashCollidingKeys(kKeys, 20, "k\x5f\x10\x14");
    ASSERT_EQ(poolKeys.size(), kKeys);
    std::vector<Node> values;
    for (std::size_t i = 0; i < kKeys; ++i)
        values.push_back(Node::integer(int64_t(i)));
    const Node pooled = Node::dict(poolKeys, std::move(values));
    std::string bytes;
    EXPECT_LT(millisecondsOf([&] { bytes = plist::ToBytes(pooled, Format::Binary); }), 20000);
    EXPECT_EQ(plist::FromBytes(bytes), pooled);
}

namespace {

// AddressSanitizer's shadow memory and its quarantine of freed blocks make
// the resident size no measure of what a decode allocates.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// A figure in kB of /proc/self/status ("VmRSS", "VmHWM"); -1 if missing.
long long StatusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = field + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atoll(line.c_str() + prefix.size());
    }
    return -1;
}

struct ChildDecode {
    bool measured = false;
    plist::ParseStatus status = plist::ParseStatus::Malformed;
    uint64_t cost = 0;
    // How far the peak resident size grew beyond the size before.
    uint64_t growth = 0;
};

// Decodes `bytes` in a child process whose free memory goes back to the
// system and whose peak resident size is reset to its size first (the
// kernel's clear_refs), so that the growth is the decode's alone, neither
// the test's earlier work nor its later.
ChildDecode DecodeInChild(const std::string& bytes)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ChildDecode d;
        // Free memory the test's earlier work left resident would be
        // reused unseen.
        malloc_trim(0);
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long long before = StatusKb("VmRSS");
        const long long resetPeak = StatusKb("VmHWM");
        plist::ParseWork work;
        plist::FromBytes(bytes, &work);
        const long long peak = StatusKb("VmHWM");
        d.measured = before > 0 && resetPeak <= before + 1024 && peak >= before;
        d.status = work.status;
        d.cost = work.cost;
        d.growth = d.measured ? uint64_t(peak - before) * 1024 : 0;
        const bool sent = write(fds[1], &d, sizeof d) == ssize_t(sizeof d);
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    ChildDecode d;
    const bool got = pid > 0 && read(fds[0], &d, sizeof d) == ssize_t(sizeof d);
    close(fds[0]);
    int ended = 0;
    if (pid > 0)
        waitpid(pid, &ended, 0);
    return got ? d : ChildDecode();
}

std::string Repeated(const std::string& part, std::size_t times)
{
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

} // namespace

// Fixture for the decoded-memory fault: an 8 MB binary list of one array of
// 3,999,999 references to one integer passed the old estimate (32 bytes an
// object) while its decode took 900 MB, a node of libplist's and one of
// ours for each reference. It is refused for its memory, and the decode's
// peak stays within the budget the layer promises. Lists of every kind of
// object, binary and XML, shared or not, decode within the estimate, which
// the budget holds; the estimate's allowance for what the resident size
// adds (pages, the allocator's spare) is a megabyte and a twentieth.
TEST(Plist, DecodeStaysWithinItsMemoryBudget)
{
    auto counted = [](char marker, std::size_t length, const std::string& body) {
        std::string object(1, char(marker | 0x0f));
        object += '\x11'; // a two-byte length follows
        object += char(length >> 8);
        object += char(length & 0xff);
        return object + body;
    };
    const std::string xmlArray = std::string(kXmlHead) + "<array>\n";
    const std::string xmlEnd = "</array>\n</plist>\n";
    struct Case {
        const char* what;
        std::string bytes;
        plist::ParseStatus status;
    };
    const Case cases[] = {
        {"one integer referred to 3,999,999 times", plistfixture::ManyReferencesToOneValue(3999999),
         plist::ParseStatus::TooCostly},
        {"one integer referred to 400,000 times", plistfixture::ManyReferencesToOneValue(400000),
         plist::ParseStatus::Parsed},
        {"one string of 40 letters referred to 100,000 times",
         plistfixture::ManyReferencesToOneValue(100000, counted('\x50', 40, std::string(40, 'a'))),
         plist::ParseStatus::Parsed},
        {"one UTF-16 string of 10 units referred to 100,000 times",
         plistfixture::ManyReferencesToOneValue(100000, counted('\x60', 10, Repeated("\x4e\x2d", 10))),
         plist::ParseStatus::Parsed},
        {"60 bytes of data referred to 100,000 times",
         plistfixture::ManyReferencesToOneValue(100000, counted('\x40', 60, std::string(60, 'd'))),
         plist::ParseStatus::Parsed},
        {"one UTF-16 string of 100 units referred to 100,000 times",
         plistfixture::ManyReferencesToOneValue(100000, counted('\x60', 100, Repeated("\x4e\x2d", 100))),
         plist::ParseStatus::TooCostly},
        {"a dictionary of 100,000 keys", plistfixture::BigDictionary(plistfixture::BenchKeys(100000)),
         plist::ParseStatus::Parsed},
        {"one key 100,000 times", plistfixture::BigDictionary(std::vector<std::string>(100000, "Snapshot/key")),
         plist::ParseStatus::Parsed},
        {"XML: 200,000 booleans", xmlArray + Repeated("\t<true/>\n", 200000) + xmlEnd, plist::ParseStatus::Parsed},
        {"XML: a dictionary of 100,000 keys", plistfixture::BigXmlDictionary(plistfixture::BenchKeys(100000)),
         plist::ParseStatus::Parsed},
        {"XML: strings in pieces", xmlArray + Repeated("<string>a<![CDATA[b]]>c<!-- -->d</string>", 100000) + xmlEnd,
         plist::ParseStatus::Parsed},
        {"XML: data", xmlArray + Repeated("<data>" + std::string(400, 'A') + "</data>", 20000) + xmlEnd,
         plist::ParseStatus::Parsed},
    };
    for (const Case& c : cases) {
        const ChildDecode d = DecodeInChild(c.bytes);
        ASSERT_TRUE(d.measured) << c.what;
        EXPECT_EQ(d.status, c.status) << c.what;
        const uint64_t budget = plist::DecodeBudget(c.bytes.size());
        if (c.status == plist::ParseStatus::Parsed) {
            EXPECT_LE(d.cost, budget) << c.what;
        } else {
            EXPECT_GT(d.cost, budget) << c.what;
        }
        if (kAddressSanitizer)
            continue;
        EXPECT_LE(d.growth, budget) << c.what << ": " << d.growth << " bytes";
        if (c.status == plist::ParseStatus::Parsed) {
            EXPECT_LE(d.growth, d.cost + d.cost / 20 + (1u << 20)) << c.what << ": " << d.growth << " bytes";
        }
    }
}
