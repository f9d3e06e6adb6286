#include "tests/platform/plist/PlistFixtures.h"

#include <cstdint>
#include <cstdio>

namespace plistfixture {

namespace {

void AppendBE(std::string& out, uint64_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xff);
}

} // namespace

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
