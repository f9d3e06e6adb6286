// The decoder's time arithmetic on clips whose timestamps reach the ends of
// the 64-bit range. This program builds the decoder with signed overflow
// trapping, so an overflow anywhere in it ends the run.
#include "platform/media/MediaDecoder.h"
#include "tests/platform/media/MediaFixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mediafixture;

namespace {

struct TimeCase {
    const char* name;
    QStringList encode;  // after a 1 s, 10 fps, 64 x 48 test pattern
};

class DecoderTimes : public ::testing::TestWithParam<TimeCase> {};

TEST_P(DecoderTimes, SaturateInsteadOfOverflowing)
{
    const TimeCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromLatin1(c.name) + ".mkv");
    ASSERT_TRUE(ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1", "-c:v", "mpeg4",
                                   "-g", "1"}
                       + c.encode + QStringList{file}))
        << "ffmpeg could not make the clip";

    CMediaDecoder d;
    ASSERT_TRUE(d.open(utf8(file), MEDIA_WANT_VIDEO));
    std::vector<int64_t> times;
    for (CMediaDecoder::Result r = d.next(); r != CMediaDecoder::End; r = d.next()) {
        ASSERT_EQ(r, CMediaDecoder::VideoFrame);
        const int64_t pts = d.framePtsUs();
        // Later in the file is never earlier on the clock; a frame never
        // ends before it starts; every time stays in the range.
        if (!times.empty()) {
            EXPECT_GE(pts, times.back());
        }
        EXPECT_GE(d.frameEndUs(), pts);
        EXPECT_LE(d.frameEndUs(), CMediaDecoder::kMaxTimeUs);
        EXPECT_GE(pts, -CMediaDecoder::kMaxTimeUs);
        times.push_back(pts);
    }
    ASSERT_EQ(times.size(), 10u);
    EXPECT_EQ(times.front(), 0);

    // A seek to the start finds the first picture; one past the end a later
    // one, never the first.
    d.seek(0);
    ASSERT_EQ(d.next(), CMediaDecoder::VideoFrame);
    EXPECT_EQ(d.framePtsUs(), times.front());
    for (int64_t at : {CMediaDecoder::kMaxTimeUs, int64_t(INT64_MAX)}) {
        SCOPED_TRACE(at);
        d.seek(at);
        ASSERT_EQ(d.next(), CMediaDecoder::VideoFrame);
        EXPECT_GT(d.framePtsUs(), times.front());
    }
}

// The mkv muxer keeps millisecond timestamps; in microseconds they reach
// past the 64-bit range or to its top.
INSTANTIATE_TEST_SUITE_P(
    Clips, DecoderTimes,
    ::testing::Values(
        // From 1 s, then beyond what microseconds can hold.
        TimeCase{"TimestampsBeyondTheRange",
                 {"-bsf:v", "setts=ts=if(gte(N\\,5)\\,9300000000000000+N\\,PTS+1000)"}},
        // From 0, then a few microseconds' frame lengths below the top.
        TimeCase{"TimestampsAtTheTopOfTheRange",
                 {"-bsf:v", "setts=ts=if(gte(N\\,5)\\,9223372036854700+2*N\\,PTS)"}},
        // Starting some 900 s below the top, with a duration that reaches it.
        TimeCase{"StartNearTheTopOfTheRange", {"-output_ts_offset", "9223372036000"}}),
    [](const auto& i) { return std::string(i.param.name); });

} // namespace
