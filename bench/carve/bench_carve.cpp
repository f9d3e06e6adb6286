// Carves a synthetic WhatsApp chat store held in memory and prints the
// carver's throughput beside that of one memchr pass over the same buffer,
// measured in the same run, and their ratio (carver time / memchr time).
//
// The store imitates the pages of a chat database: message text of mixed
// case (so the jid serial type 0x45, 'E', occurs as in real text), jids,
// integers and record headers of other shapes, with a carvable record of
// chat scan 1 or 2 every `spacing` bytes on average.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "components/Deepsift/CarveScans.h"

namespace {

struct Rng {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s >> 11);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

const char* const kWords[] = {
    "hello", "Are", "you", "coming", "tonight", "Everything", "fine", "see", "You", "later", "EXACTLY",
    "the", "meeting", "is", "at", "Eight", "OK", "thanks", "call", "me", "when", "Easy", "done", "where",
    "Emma", "said", "yes", "no", "maybe", "great", "Eat", "something", "photo", "sent", "lol", "Ethan",
};

void AppendText(std::string& out, Rng& rng, size_t words)
{
    for (size_t i = 0; i < words; ++i) {
        if (i)
            out += ' ';
        out += kWords[rng.below(sizeof kWords / sizeof kWords[0])];
    }
}

std::string Jid(Rng& rng)
{
    std::string jid = "86";
    for (int i = 0; i < 11; ++i)
        jid += static_cast<char>('0' + rng.below(10));
    return jid + "@s.whatsapp.net"; // 28 bytes
}

// A deleted message row the chat scans recognise.
void AppendCarvable(std::string& out, Rng& rng)
{
    std::string text;
    AppendText(text, rng, 2 + rng.below(6));
    if (text.size() > 50)
        text.resize(50);
    const std::string id = std::to_string(1300000000 + rng.below(200000000)) + "-" + std::to_string(rng.below(900) + 100);
    if (rng.below(2) == 0) {
        const char head[] = {0x00, 0x01, 0x00, 0x00, static_cast<char>(13 + 2 * id.size()),
                             static_cast<char>(13 + 2 * text.size()), 0x45, 0x01};
        out.append(head, sizeof head);
        out.append(11, '\x02');
        out += id + text + Jid(rng);
    } else {
        const std::string partner = "Partner";
        const char head[] = {0x03, 0x03, 0x03, 0x03, 0x04, 0x45, static_cast<char>(13 + 2 * partner.size()),
                             static_cast<char>(13 + 2 * id.size()), static_cast<char>(13 + 2 * text.size()),
                             0x00, 0x02};
        out.append(head, sizeof head);
        out.append(8, '\x02');
        out += Jid(rng) + partner + id + text;
    }
}

// Filler that looks like live pages but matches no chat signature.
void AppendFiller(std::string& out, Rng& rng, size_t bytes)
{
    const size_t end = out.size() + bytes;
    while (out.size() < end) {
        switch (rng.below(4)) {
        case 0:
            AppendText(out, rng, 3 + rng.below(12));
            break;
        case 1:
            out += Jid(rng);
            break;
        case 2: {
            const char header[] = {0x0B, 0x00, 0x04, 0x01, 0x07, 0x17, 0x21, 0x15, 0x08, 0x09};
            out.append(header, sizeof header);
            break;
        }
        default:
            for (int i = 0; i < 8; ++i)
                out += static_cast<char>(rng.below(0x30));
            break;
        }
    }
    out.resize(end);
}

template <class F>
double BestSeconds(int runs, F&& f)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        best = std::min(best, d.count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const size_t spacing = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 4096;
    const size_t size = std::max<size_t>(mib, 1) << 20;

    Rng rng;
    std::string store;
    store.reserve(size + 4096);
    size_t planted = 0;
    while (store.size() < size) {
        AppendFiller(store, rng, spacing / 2 + rng.below(static_cast<uint32_t>(spacing)));
        AppendCarvable(store, rng);
        ++planted;
    }
    store.resize(size);
    const deepsift::Bytes bytes{reinterpret_cast<const unsigned char*>(store.data()), store.size()};

    // Room for every match, so the walk always covers the whole buffer. Each
    // run fills arrays of its own, released only at the end, as the program
    // carves once into a heap that holds no freed records.
    const int capacity = static_cast<int>(std::min<size_t>(planted + 1024, 0x7FFFFFFF));
    const int runs = 5;
    std::vector<std::vector<WhatsAppInfo>> records(runs, std::vector<WhatsAppInfo>(static_cast<size_t>(capacity)));
    std::vector<int> found(runs, 0);
    double carve = 1e30;
    for (int run = 0; run < runs; ++run) {
        carve = std::min(carve, BestSeconds(1, [&] {
            deepsift::CarveChats(bytes, records[run].data(), found[run], capacity);
        }));
    }

    // 0xFF never occurs in the store, so memchr reads the whole buffer.
    const void* volatile sink = nullptr;
    const double scan = BestSeconds(5, [&] { sink = std::memchr(store.data(), 0xFF, store.size()); });
    (void)sink;

    const double mb = static_cast<double>(size) / 1e6;
    std::printf("store: %zu MiB, %zu carvable rows planted, %d records carved\n", mib, planted, found[0]);
    std::printf("carver: %.1f MB/s (%.3f s)\n", mb / carve, carve);
    std::printf("memchr: %.1f MB/s (%.3f s)\n", mb / scan, scan);
    std::printf("ratio carver/memchr time: %.2f (target <= 4)\n", carve / scan);
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < found[run]; ++i)
            deepsift::ReleaseRecord(records[run][static_cast<size_t>(i)]);
    }
    return 0;
}
