// Decodes a binary property list of one 100,000-key dictionary (3.2 MB, the
// shape of a large Manifest or a DeviceLink request) with plist::FromBytes
// and with libplist's plist_from_bin alone, on the same bytes in the same
// run, and prints both times and their ratio; then the same for the XML form
// (an Info.plist), against plist_from_xml. Each figure is the best of a few
// runs and includes freeing what was decoded. Target: a ratio of at most 3.
//
// The layer does more than the library: it walks the input for its bounds
// first and builds a tree of its own with a key index.
//
// Usage: bench_plist [keys]   (default 100000)
#include "platform/plist/PlistCodec.h"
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
double Best(F&& decode)
{
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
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
    return 0;
}
