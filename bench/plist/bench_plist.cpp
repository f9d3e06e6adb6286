// Decodes a binary property list of one 100,000-key dictionary (3.2 MB, the
// shape of a large Manifest or a DeviceLink request) with plist::FromBytes
// and with libplist's plist_from_bin alone, on the same bytes in the same
// run, and prints both times and their ratio; then the same for the XML form
// (an Info.plist), against plist_from_xml. Each figure is the best of a few
// runs and includes freeing what was decoded. Target: a ratio of at most 3.
//
// The layer does more than the library: it walks the input for its bounds
// first and builds a tree of its own with a key index. Of the XML form it
// hands the library no dictionary (it builds them itself, see
// PlistCodec.h), which spares the library's own table of keys.
//
// Then the binary form again with keys that the hash the layer's table
// once used filed under one slot: the same ratio, where that table made
// the decode quadratic.
//
// Then writes the DeviceLink reply to a download of as many missing files
// (one error dictionary per file) in the binary form: with the layer's own
// writer (plist::ToBytes), with libplist's plist_to_bin on a libplist tree
// of the same reply, and as the layer once did it, building that tree with
// plist_dict_set_item and calling plist_to_bin. Both of libplist's grow with
// the square of the entries.
//
// Usage: bench_plist [keys]   (default 100000)
#include "platform/plist/PlistCodec.h"
#include "platform/plist/PlistLibraryWriter.h"
#include "tests/platform/plist/PlistFixtures.h"

#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const int kRuns = 5;

template <typename F>
double Best(F&& decode, int runs = kRuns)
{
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        decode();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

double Library(const std::string& bytes, bool binary, bool& ok)
{
    return Best([&] {
        plist_t root = nullptr;
        if (binary)
            plist_from_bin(bytes.data(), uint32_t(bytes.size()), &root);
        else
            plist_from_xml(bytes.data(), uint32_t(bytes.size()), &root);
        ok = root != nullptr;
        plist_free(root);
    });
}

double Layer(const std::string& bytes, std::size_t keys, bool& ok)
{
    return Best([&] { ok = plist::FromBytes(bytes).size() == keys; });
}

void Report(const char* form, const std::string& bytes, std::size_t keys, bool binary)
{
    bool libraryOk = false, layerOk = false;
    const double library = Library(bytes, binary, libraryOk);
    const double layer = Layer(bytes, keys, layerOk);
    if (!libraryOk || !layerOk)
        std::fprintf(stderr, "%s: the %s did not decode\n", form, libraryOk ? "layer" : "library");
    std::printf("%s, %zu keys, %.2f MB:\n", form, keys, double(bytes.size()) / 1e6);
    std::printf("  baseline, libplist alone:         %8.4f s\n", library);
    std::printf("  plist::FromBytes:                 %8.4f s\n", layer);
    std::printf("  ratio layer / baseline:           %8.2f\n", layer / library);
}

// libplist's writer takes seconds a run: fewer runs of it.
void ReportWriting(std::size_t keys)
{
    const plist::Node reply = plistfixture::MissingFilesReply(plistfixture::BenchKeys(keys));
    std::string ours;
    const double layer = Best([&] { ours = plist::ToBytes(reply, plist::Format::Binary); });
    plist_t tree = nullptr;
    plist_from_bin(ours.data(), uint32_t(ours.size()), &tree);
    std::size_t libraryBytes = 0;
    const double library = Best(
        [&] {
            char* out = nullptr;
            uint32_t len = 0;
            plist_to_bin(tree, &out, &len);
            libraryBytes = len;
            plist_to_bin_free(out);
        },
        2);
    plist_free(tree);
    std::string before;
    const double throughTree = Best([&] { before = plist::library::WriteBinary(reply); }, 2);
    if (ours.empty() || before != ours || libraryBytes != ours.size())
        std::fprintf(stderr, "writing: the writers disagree\n");
    std::printf("binary writing, a reply of %zu entries, %.2f MB:\n", keys, double(ours.size()) / 1e6);
    std::printf("  baseline, libplist plist_to_bin:  %8.4f s\n", library);
    std::printf("  tree and plist_to_bin (before):   %8.4f s\n", throughTree);
    std::printf("  plist::ToBytes:                   %8.4f s\n", layer);
    std::printf("  ratio layer / baseline:           %8.4f\n", layer / library);
}

} // namespace

int main(int argc, char** argv)
{
    const long keys = argc > 1 ? std::atol(argv[1]) : 100000;
    if (keys <= 0) {
        std::fprintf(stderr, "usage: %s [keys]\n", argv[0]);
        return 2;
    }
    const std::string binary = plistfixture::BigDictionary(plistfixture::BenchKeys(std::size_t(keys)));
    Report("binary", binary, std::size_t(keys), true);
    const std::string xml = plist::ToBytes(plist::FromBytes(binary), plist::Format::Xml);
    Report("XML", xml, std::size_t(keys), false);
    Report("binary, colliding keys",
           plistfixture::BigDictionary(plistfixture::StdHashCollidingKeys(std::size_t(keys), 24)),
           std::size_t(keys), true);
    ReportWriting(std::size_t(keys));
    return 0;
}
