#include "tests/platform/plist/PlistFixtures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string_view>

namespace plistfixture {

namespace {

void AppendBE(std::string& out, uint64_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xff);
}

// Letters and digits: key text that needs no escaping in XML.
const char kAlnum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// `value` in `width` letters and digits.
std::string Base62(std::size_t value, int width)
{
    std::string out(std::size_t(width), '0');
    for (int i = width - 1; i >= 0; --i, value /= 62)
        out[std::size_t(i)] = kAlnum[value % 62];
    return out;
}

} // namespace

std::vector<std::string> StdHashCollidingKeys(std::size_t count, std::size_t length, const std::string& framing)
{
    // libstdc++'s hash of a byte string on a 64-bit machine: its seed mixed
    // with the length, then each 8-byte word w folded in as
    // h = (h ^ mix(w * m) * m) * m, and at the end mix(mix(h) * m), where
    // mix(v) = v ^ (v >> 47). Multiplying by the odd m and mix are both
    // invertible (mix is its own inverse), so the last word of a key can be
    // solved for from the hash wanted; a random upper half of that hash
    // is drawn until the word holds no NUL and no byte above 0x7f.
    constexpr uint64_t kMul = 0xc6a4a7935bd1e995ull;
    constexpr uint64_t kSeed = 0xc70f6907ull;
    constexpr uint32_t kLowBits = 0x5eed1e55u;
    uint64_t inverse = kMul;
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - kMul * inverse;
    auto mix = [](uint64_t v) { return v ^ (v >> 47); };
    auto word = [](const char* p) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    const std::size_t total = framing.size() + length;
    std::vector<std::string> keys;
    if (total % 8 != 0 || length < 13)
        return keys;
    std::mt19937_64 random(20240229);
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string head = framing + Base62(i, 5);
        head.resize(total - 8, '-');
        uint64_t h = kSeed ^ (total * kMul);
        for (std::size_t at = 0; at < head.size(); at += 8)
            h = (h ^ mix(word(head.data() + at) * kMul) * kMul) * kMul;
        for (;;) {
            const uint64_t wanted = (random() << 32) | kLowBits;
            const uint64_t before = mix(mix(wanted) * inverse);
            const uint64_t last = mix(((before * inverse) ^ h) * inverse) * inverse;
            bool ascii = true;
            for (int b = 0; b < 8; ++b) {
                const unsigned c = unsigned(last >> (8 * b)) & 0xff;
                ascii = ascii && c != 0 && c < 0x80;
            }
            if (!ascii)
                continue;
            head.append(reinterpret_cast<const char*>(&last), 8);
            break;
        }
        // The hash itself is the judge, should the library's ever change.
        if (uint32_t(std::hash<std::string_view>()(head)) == kLowBits)
            keys.push_back(head.substr(framing.size()));
    }
    return keys;
}

std::vector<std::string> LibplistChainCollidingKeys(std::size_t count)
{
    // libplist 2.2 hashes a key as h = h * 33 + c from 5381 and files it
    // under the low 12 bits: for each prefix, the first two letters and
    // digits after which a third one lands on the chain.
    constexpr uint32_t kChain = 0x5e5;
    auto hash = [](uint32_t h, char c) { return h * 33 + uint32_t(c); };
    std::vector<std::string> keys;
    keys.reserve(count);
    for (std::size_t i = 0; keys.size() < count; ++i) {
        const std::string prefix = "k" + Base62(i, 5);
        uint32_t h = 5381;
        for (const char c : prefix)
            h = hash(h, c);
        bool found = false;
        for (const char* a = kAlnum; *a && !found; ++a) {
            for (const char* b = kAlnum; *b && !found; ++b) {
                const uint32_t before = hash(hash(h, *a), *b) * 33;
                const uint32_t need = (kChain - before) & 0xfff;
                if (need < 128 && need != 0 && std::strchr(kAlnum, char(need))) {
                    keys.push_back(prefix + *a + *b + char(need));
                    found = true;
                }
            }
        }
    }
    return keys;
}

std::string BigXmlDictionary(const std::vector<std::string>& keys)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (std::size_t i = 0; i < keys.size(); ++i)
        xml += "\t<key>" + keys[i] + "</key>\n\t<integer>" + std::to_string(i) + "</integer>\n";
    return xml + "</dict>\n</plist>\n";
}

std::string BigDictionary(const std::vector<std::string>& keys)
{
    // Objects: the dictionary, then the keys, then the integers; four-byte
    // references and offsets reach any size a test needs.
    const uint64_t n = keys.size();
    std::string bin = "bplist00";
    std::vector<uint64_t> offsets;
    offsets.push_back(bin.size());
    bin += '\xdf';
    bin += '\x12'; // a four-byte count follows
    AppendBE(bin, n, 4);
    for (uint64_t i = 0; i < n; ++i)
        AppendBE(bin, 1 + i, 4);
    for (uint64_t i = 0; i < n; ++i)
        AppendBE(bin, 1 + n + i, 4);
    for (const std::string& key : keys) {
        offsets.push_back(bin.size());
        bin += '\x5f';
        bin += '\x10'; // a one-byte length follows
        bin += char(key.size());
        bin += key;
    }
    for (uint64_t i = 0; i < n; ++i) {
        offsets.push_back(bin.size());
        bin += '\x12';
        AppendBE(bin, i, 4);
    }
    const uint64_t tableAt = bin.size();
    for (uint64_t at : offsets)
        AppendBE(bin, at, 4);
    std::string trailer(6, '\0');
    trailer += '\x04'; // offset size
    trailer += '\x04'; // object reference size
    AppendBE(trailer, offsets.size(), 8);
    AppendBE(trailer, 0, 8); // the top object
    AppendBE(trailer, tableAt, 8);
    return bin + trailer;
}

std::string ManyReferencesToOneValue(std::size_t references, const std::string& object)
{
    std::string bin = "bplist00";
    bin += '\xaf';
    bin += '\x12'; // a four-byte count follows
    AppendBE(bin, references, 4);
    for (std::size_t i = 0; i < references; ++i)
        AppendBE(bin, 1, 2);
    const uint64_t valueAt = bin.size();
    bin += object;
    const uint64_t tableAt = bin.size();
    AppendBE(bin, 8, 4);
    AppendBE(bin, valueAt, 4);
    std::string trailer(6, '\0');
    trailer += '\x04'; // offset size
    trailer += '\x02'; // object reference size
    AppendBE(trailer, 2, 8);
    AppendBE(trailer, 0, 8); // the top object
    AppendBE(trailer, tableAt, 8);
    return bin + trailer;
}

std::vector<std::string> BenchKeys(std::size_t count)
{
    std::vector<std::string> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back("f" + std::to_string(1000000 + i));
    return keys;
}

plist::Node MissingFilesReply(const std::vector<std::string>& paths)
{
    plist::Node errors = plist::Node::dict();
    errors.reserve(paths.size());
    for (const std::string& path : paths) {
        errors.set(path, plist::Node::dict()
                             .set("DLFileErrorString", plist::Node::string("No such file or directory"))
                             .set("DLFileErrorCode", plist::Node::integer(-6)));
    }
    plist::Node reply = plist::Node::array();
    reply.append(plist::Node::string("DLMessageStatusResponse"))
        .append(plist::Node::integer(-13))
        .append(plist::Node::string("Multi status"))
        .append(std::move(errors));
    return reply;
}

} // namespace plistfixture
