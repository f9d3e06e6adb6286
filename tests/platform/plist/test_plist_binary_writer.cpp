// The binary writer held against three readers (libplist through the
// layer's parser, libplist's plistutil tool, Python's plistlib) and against
// libplist's own writer, byte for byte where that writer is right.
#include "platform/plist/PlistCodec.h"
#include "platform/plist/PlistLibraryWriter.h"
#include "tests/platform/plist/PlistFixtures.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using plist::Format;
using plist::Node;

namespace {

// One value per line in the same notation as the Python script below, so
// that what plistlib reads can be compared with the tree written.
std::string Canon(const Node& n)
{
    char buf[64];
    auto hex = [](const std::string& bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (const unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    };
    switch (n.type()) {
    case Node::Type::Dict: {
        std::string out = "{";
        for (std::size_t i = 0; i < n.size(); ++i)
            out += (i ? "," : "") + Canon(Node::string(n.keys()[i])) + ":" + Canon(n.at(i));
        return out + "}";
    }
    case Node::Type::Array: {
        std::string out = "[";
        for (std::size_t i = 0; i < n.size(); ++i)
            out += (i ? "," : "") + Canon(n.at(i));
        return out + "]";
    }
    case Node::Type::String:
        return "s:" + hex(n.stringValue());
    case Node::Type::Integer:
        std::snprintf(buf, sizeof buf, "i:%" PRId64, n.integerValue());
        return buf;
    case Node::Type::Unsigned:
        std::snprintf(buf, sizeof buf, "i:%" PRIu64, n.unsignedValue());
        return buf;
    case Node::Type::Real:
        std::snprintf(buf, sizeof buf, "r:%.17g", n.realValue());
        return buf;
    case Node::Type::Bool:
        return n.boolValue() ? "b:1" : "b:0";
    case Node::Type::Date:
        std::snprintf(buf, sizeof buf, "t:%.6f", n.dateValue());
        return buf;
    case Node::Type::Data: {
        const std::string bytes = n.dataValue();
        const QByteArray sha1 = QCryptographicHash::hash(QByteArray::fromRawData(bytes.data(), int(bytes.size())),
                                                         QCryptographicHash::Sha1);
        return "d:" + std::to_string(bytes.size()) + ":" + sha1.toHex().toStdString();
    }
    case Node::Type::Null:
        break;
    }
    return "?";
}

const char kCanonScript[] = R"(
import datetime, hashlib, plistlib, sys
EPOCH = datetime.datetime(2001, 1, 1)
def canon(v):
    if isinstance(v, dict):
        return "{" + ",".join(canon(k) + ":" + canon(x) for k, x in v.items()) + "}"
    if isinstance(v, list):
        return "[" + ",".join(canon(x) for x in v) + "]"
    if isinstance(v, str):
        return "s:" + v.encode("utf-8").hex()
    if isinstance(v, bool):
        return "b:%d" % v
    if isinstance(v, int):
        return "i:%d" % v
    if isinstance(v, float):
        return "r:%.17g" % v
    if isinstance(v, datetime.datetime):
        return "t:%.6f" % (v - EPOCH).total_seconds()
    if isinstance(v, bytes):
        return "d:%d:%s" % (len(v), hashlib.sha1(v).hexdigest())
    return "?" + type(v).__name__
for path in sys.argv[1:]:
    try:
        with open(path, "rb") as f:
            print(canon(plistlib.load(f)))
    except Exception as e:
        print("error: %s" % e)
)";

bool Save(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(f);
}

std::string Load(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

Node Array(std::vector<Node> items)
{
    Node a = Node::array();
    for (Node& n : items)
        a.append(std::move(n));
    return a;
}

Node Strings(std::vector<std::string> items)
{
    Node a = Node::array();
    for (std::string& s : items)
        a.append(Node::string(std::move(s)));
    return a;
}

Node Dates(const std::vector<double>& seconds)
{
    Node a = Node::array();
    for (const double s : seconds)
        a.append(Node::date(s));
    return a;
}

struct Case {
    const char* name;
    Node written;
    // What libplist reads back, when that is not `written`.
    std::optional<Node> read;
    // What libplist reads back from the XML plistutil makes of the bytes
    // (its XML keeps whole seconds of a date), when that is not `read`.
    std::optional<Node> readFromXml;
    // What plistlib reads, when that is not `read`: it takes a 16-byte
    // integer as unsigned, which libplist's tree calls signed.
    std::optional<Node> readByPython;
    // The bytes are those libplist's own writer gives for `written`.
    bool asLibrary = true;
    // libplist reads the bytes back. Its binary reader drops the sign of a
    // date's fraction of a second before 2001 (-1.25 becomes -0.75), which
    // plistlib shows the bytes keep.
    bool readByLibplist = true;
};

std::vector<Case> Cases()
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr uint64_t kUMax = std::numeric_limits<uint64_t>::max();
    const double inf = std::numeric_limits<double>::infinity();

    std::vector<Case> cases;
    auto add = [&cases](const char* name, Node written) -> Case& {
        cases.push_back(Case{name, std::move(written), {}, {}, {}, true, true});
        return cases.back();
    };
    add("empty dictionary", Node::dict());
    add("empty array", Node::array());
    add("empty string", Node::string(""));
    add("empty data", Node::data(""));
    add("a string at the top", Node::string("solo"));

    Node nested = Node::dict();
    nested.set("b", Array({Node::dict(), Node::array(), Node::string("x"), Node::integer(1)}))
        .set("a", Node::dict().set("z", Node::dict().set("y", Array({Node::boolean(true)}))))
        .set("c", Array({Array({Array({Node::string("deep")})})}));
    add("nesting, keys out of order", nested);

    Node text = Node::dict();
    text.set("\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87", Node::string("Gr\xc3\xbc\xc3\x9f" "e, \xe4\xb8\xad\xe6\x96\x87"))
        .set("\xf0\x9f\x98\x80 key", Node::string("\xf0\x9f\x98\x80 ok \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa"))
        .set("plain", Node::string("\xc3\xa9"))
        .set("fifteen chars..", Node::string("fourteen chars"))
        .set("\xc3\xa9 fifteen units", Node::string("\xe2\x82\xac is 14 units."));
    add("non-ASCII and emoji strings and keys", text);

    // A stray byte, a sequence cut short, an overlong form, a surrogate.
    // libplist's writer ends such a string at the first of them.
    Case& illFormed =
        add("ill-formed UTF-8", Strings({"ab\xff" "cd", "\xe2\x82x", "\xc0\xaf", "\xed\xa0\x80", "ok \xe2\x82"}));
    illFormed.read = Strings({"ab\xef\xbf\xbd" "cd", "\xef\xbf\xbdx", "\xef\xbf\xbd\xef\xbf\xbd",
                              "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", "ok \xef\xbf\xbd"});
    illFormed.asLibrary = false;

    std::vector<Node> ints;
    for (const int64_t v : {int64_t(0), int64_t(1), int64_t(255), int64_t(256), int64_t(65535), int64_t(65536),
                            int64_t(4294967295), int64_t(4294967296), kMax, int64_t(-1), int64_t(-42), kMin})
        ints.push_back(Node::integer(v));
    add("integers", Array(ints));
    // libplist's tree holds no sign, so its writer makes a negative number
    // of one past INT64_MAX.
    Case& unsignedInts =
        add("unsigned integers", Array({Node::unsignedInteger(7), Node::unsignedInteger(uint64_t(kMax)),
                                        Node::unsignedInteger(uint64_t(kMax) + 1), Node::unsignedInteger(kUMax)}));
    unsignedInts.read = Array({Node::integer(7), Node::integer(kMax), Node::integer(kMin), Node::integer(-1)});
    unsignedInts.readByPython = unsignedInts.written;
    unsignedInts.asLibrary = false;

    std::vector<Node> reals;
    for (const double v : {0.0, -0.0, 1.5, 0.1, -2.75e-300, 1e300, inf, -inf, 3.4028234663852886e38, 3.5e38,
                           1.0 / 3, -123456.789})
        reals.push_back(Node::real(v));
    add("reals", Array(reals));
    add("booleans", Array({Node::boolean(true), Node::boolean(false), Node::boolean(true)}));
    add("dates before and after 2001", Dates({0, 441806400.5, -1, -978307200, 2147483646, -2147483648.0}))
        .readFromXml = Dates({0, 441806400, -1, -978307200, 2147483646, -2147483648.0});
    add("fractions of a second before 2001", Dates({-1.25, -0.75, -978307199.5})).readByLibplist = false;

    std::string bytes300;
    for (int i = 0; i < 300; ++i)
        bytes300 += char(i * 7);
    add("data", Array({Node::data(std::string("\0\1\2\xff", 4)), Node::data("fifteen bytes!!"), Node::data(bytes300)}));

    Node repeats = Node::dict();
    repeats.set("x", Node::string("x"))
        .set("y", Array({Node::string("x"), Node::string("x"), Node::integer(1), Node::integer(1), Node::real(2.0),
                         Node::real(2.0), Node::date(2.0), Node::boolean(true), Node::boolean(true),
                         Node::integer(-1), Node::dict().set("x", Node::integer(1))}));
    add("repeated values", repeats);

    Node dict15 = Node::dict();
    for (int i = 0; i < 15; ++i)
        dict15.set("key" + std::to_string(i), Node::integer(i));
    add("fifteen entries", dict15);

    // 256 objects: two-byte references, as libplist counts them.
    std::vector<Node> many;
    for (int i = 0; i < 255; ++i)
        many.push_back(Node::integer(1000 + i));
    add("256 objects", Array(many));
    // The offset table at byte 256: two-byte offsets.
    add("offsets up to 255", Node::data(std::string(245, 'd')));

    // 70,001 objects: three-byte references and offsets.
    Node lots = Node::array();
    for (int i = 0; i < 70000; ++i)
        lots.append(Node::string("s" + std::to_string(i)));
    add("70,000 objects", lots);

    // Offsets past 16 MiB: four bytes each.
    std::string big(17u << 20, '\0');
    for (std::size_t i = 0; i < big.size(); i += 4093)
        big[i] = char(i / 4093);
    add("17 MiB of data", Array({Node::string("before"), Node::data(big), Node::string("after")}));
    return cases;
}

} // namespace

namespace plist {

// Failures show the tree in the notation above.
void PrintTo(const Node& n, std::ostream* os)
{
    const std::string text = Canon(n);
    *os << (text.size() > 400 ? text.substr(0, 400) + "..." : text);
}

} // namespace plist

TEST(PlistBinaryWriter, ReadersAgreeAndLibplistWritesTheSameBytes)
{
    const std::vector<Case> cases = Cases();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    std::string pythonArgs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const Node& read = c.read ? *c.read : c.written;
        const std::string bytes = plist::ToBytes(c.written, Format::Binary);
        ASSERT_EQ(bytes.compare(0, 8, "bplist00"), 0);
        if (c.asLibrary) {
            EXPECT_TRUE(bytes == plist::library::WriteBinary(c.written)) << "differs from libplist's bytes";
        }
        const std::string file = folder + "/" + std::to_string(i) + ".plist";
        ASSERT_TRUE(Save(file, bytes));
        pythonArgs += " '" + file + "'";
        if (!c.readByLibplist)
            continue;

        EXPECT_EQ(plist::FromBytes(bytes), read);
        const std::string xmlFile = file + ".xml";
        ASSERT_EQ(std::system(("plistutil -i '" + file + "' -o '" + xmlFile + "' -f xml").c_str()), 0);
        const std::string xml = Load(xmlFile);
        ASSERT_EQ(xml.compare(0, 6, "<?xml "), 0);
        EXPECT_EQ(plist::FromBytes(xml), c.readFromXml ? *c.readFromXml : read);
    }

    const char* py = std::getenv("RR_PYTHON");
    const std::string script = folder + "/canon.py";
    ASSERT_TRUE(Save(script, kCanonScript));
    const std::string python = py ? py : "/usr/bin/python3";
    std::istringstream lines(plistfixture::CommandOutput(python + " '" + script + "'" + pythonArgs));
    for (const Case& c : cases) {
        std::string line;
        std::getline(lines, line);
        const Node& expected = c.readByPython ? *c.readByPython : c.read ? *c.read : c.written;
        EXPECT_TRUE(line == Canon(expected)) << c.name << ": plistlib read " << line.substr(0, 200);
    }
}

// What cannot be read back is not written, in either form: a null node, a
// tree deeper than the parser accepts, a date past 32-bit seconds.
TEST(PlistBinaryWriter, RefusesWhatCannotBeReadBack)
{
    auto nestedArrays = [](int levels) {
        Node n = Node::array();
        for (int i = 1; i < levels; ++i)
            n = Array({std::move(n)});
        return n;
    };
    struct Refusal {
        const char* what;
        Node root;
    };
    const Refusal refused[] = {
        {"null", Node()},
        {"null inside", Node::dict().set("a", Node::integer(1)).set("b", Array({Node()}))},
        {"too deep", nestedArrays(plist::kMaxPlistDepth + 2)},
        {"date not a number", Node::date(std::nan(""))},
        {"date too late", Node::date(2147483647.0)},
        {"date too early", Array({Node::date(-2147483649.0)})},
    };
    for (const Refusal& r : refused) {
        EXPECT_TRUE(plist::ToBytes(r.root, Format::Binary).empty()) << r.what;
        EXPECT_TRUE(plist::ToBytes(r.root, Format::Xml).empty()) << r.what;
    }
    const Node deepest = nestedArrays(plist::kMaxPlistDepth + 1);
    EXPECT_EQ(plist::FromBytes(plist::ToBytes(deepest, Format::Binary)), deepest);
}

// Fixture for the quadratic-writer fault: the multi-status reply to a
// download of 200,000 missing files, which libplist's writer took some ten
// seconds to serialise (a DeviceLink frame holds five times as many). The
// bound only catches a writer that has turned quadratic again; the speed
// itself is measured by bench_plist.
TEST(PlistBinaryWriter, LargeRepliesSerialiseInLinearTime)
{
    const std::vector<std::string> paths = plistfixture::BenchKeys(200000);
    const Node reply = plistfixture::MissingFilesReply(paths);

    const auto start = std::chrono::steady_clock::now();
    const std::string bytes = plist::ToBytes(reply, Format::Binary);
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(tookMs, 5000);

    const Node back = plist::FromBytes(bytes);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back.at(1).integerValue(), -13);
    const Node& list = back.at(3);
    ASSERT_EQ(list.size(), paths.size());
    for (const std::size_t i : {std::size_t(0), paths.size() / 2, paths.size() - 1}) {
        EXPECT_EQ(list.keys()[i], paths[i]);
        EXPECT_EQ(list.at(i).integerAt("DLFileErrorCode"), -6);
        EXPECT_EQ(list.at(i).stringAt("DLFileErrorString"), std::string("No such file or directory"));
    }
}
