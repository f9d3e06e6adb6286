// What one picture costs the program, in a process of its own so that its
// peak memory is the picture's: checked as CheckedPicture checks it, then
// decoded whole or at a scaled size, as the contact card and the media cell
// decode. Prints one line:
//   <outcome> <promised bytes> <growth of the peak resident bytes> <ms>
// where the outcome is "refused", "undecoded" or the decoded WIDTHxHEIGHT.
// Usage: picture_cost FILE MAX_PIXELS MAX_SIDE MAX_BYTES [WIDTH HEIGHT]
#include "src/util/CheckedPicture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long long PeakResidentBytes()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::atoll(line + 6);
    std::fclose(f);
    return kib * 1024;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5 && argc != 7) {
        std::fprintf(stderr, "usage: %s FILE MAX_PIXELS MAX_SIDE MAX_BYTES [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const PictureLimit limit{std::atoll(argv[2]), std::atoi(argv[3]), std::atoll(argv[4])};
    const QSize scaled = argc == 7 ? QSize(std::atoi(argv[5]), std::atoi(argv[6])) : QSize();
    const long long before = PeakResidentBytes();
    QElapsedTimer clock;
    clock.start();
    CheckedPicture picture(QString::fromLocal8Bit(argv[1]), limit);
    const QImage image = picture.read(scaled);
    const long long ms = clock.elapsed();
    const QByteArray outcome = picture.size().isEmpty() ? QByteArray("refused")
                               : image.isNull()         ? QByteArray("undecoded")
                                                        : QByteArray::number(image.width()) + 'x'
                                                              + QByteArray::number(image.height());
    std::printf("%s %lld %lld %lld\n", outcome.constData(), static_cast<long long>(picture.decodeBytes()),
                PeakResidentBytes() - before, ms);
    return 0;
}
