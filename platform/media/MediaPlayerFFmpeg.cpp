// The Player_* calls over CMediaDecoder, with a worker thread per player that
// decodes, paces the pictures by the clock and feeds the sound output.
//
// Clock: while sound plays, the position is the sound the device has taken;
// without a device, after a device error, or once the device stops taking
// sound (the sound stream has ended, or the device stalls), the position
// follows the wall clock from where it stood.
#include "platform/media/AudioSink.h"
#include "platform/media/MediaDecoder.h"
#include "platform/media/MediaFrame.h"
#include "platform/media/MediaLog.h"
#include "platform/media/MediaPlayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Turns the Player_* calls into requests to one worker thread per open file. open() probes on the
// caller's thread and starts run(); after that play, pause, stop and seek set fields under m_mutex
// and wake the worker, which decodes, drives the sink and times the pictures. clockLocked()
// derives the position from those fields for both sides. deliver() copies each picture under
// m_frameMutex, and the callback and showFrame() are served from that copy. close() joins the
// worker before the decoder is touched again.
std::atomic<int> g_soundOutput{-1};

bool soundOutputOn()
{
    int v = g_soundOutput.load();
    // -1 means undecided: the environment is read at the first need, unless Media_SetSoundOutput()
    // has stored 0 or 1 before.
    if (v < 0) {
        const char* env = std::getenv("RR_MEDIA_NO_SOUND");
        v = (env && std::strcmp(env, "1") == 0) ? 0 : 1;
        int expected = -1;
        // Stores only while the value is still -1, so a concurrent Media_SetSoundOutput() wins;
        // the reload returns whichever value stood.
        g_soundOutput.compare_exchange_strong(expected, v);
        v = g_soundOutput.load();
    }
    return v != 0;
}

int64_t usSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count();
}

// How far the decoded sound may run ahead of the clock.
constexpr int64_t kSoundAheadUs = 1000000;
// While a picture waits for its time, sound is still decoded up to this lead.
constexpr int64_t kSoundLowUs = 250000;
// A sound clock that has not moved for this long while playing gives way to
// the wall clock.
constexpr int64_t kStallUs = 500000;
// A picture is shown when its time is this close.
constexpr int64_t kEarlyUs = 2000;

// m_open, the sizes and the duration have no lock: they are written only before the worker starts
// or after it is joined. So open() and close() must not run while another thread is inside a call
// on the same player.
class CMediaPlayer {
public:
    explicit CMediaPlayer(unsigned flags) : m_flags(flags) {}
    ~CMediaPlayer() { close(); }

    bool open(const char* path);
    void close();
    bool play();
    bool pause();
    bool stop();
    void seek(uint64_t position);
    bool completed();
    uint64_t duration() const { return uint64_t(std::max<int64_t>(m_durationUs, 0)); }
    uint64_t playTime();
    bool hasVideo() const { return m_open && m_hasVideo; }
    bool hasAudio() const { return m_open && m_hasAudio; }
    int width() const { return m_open ? m_width : 0; }
    int height() const { return m_open ? m_height : 0; }
    void setVolume(unsigned v)
    {
        m_volume.store(std::min(v, 100u));
        m_cv.notify_all();
    }
    // Takes the mutex that is held while a callback runs, so once this returns the old callback is
    // neither running nor called again. The callback itself must not call this or showFrame(), as
    // the mutex is not recursive.
    void setFrameHandle(PlayerFrameCallback cb, void* ctx)
    {
        std::lock_guard<std::mutex> g(m_frameMutex);
        m_callback = cb;
        m_context = ctx;
    }
    bool showFrame();

private:
    void run();
    int64_t clockLocked() const;
    void toWallClockLocked();
    void deliver();

    const unsigned m_flags;
    CMediaDecoder m_decoder;  // the worker's once it runs
    std::thread m_worker;

    // Fixed while a file is open.
    bool m_open = false;
    bool m_hasVideo = false, m_hasAudio = false;
    int m_width = 0, m_height = 0;
    int64_t m_durationUs = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_quit = false;
    bool m_playing = false;
    bool m_completed = false;
    bool m_preview = false;     // show the picture at the seek target while paused
    int64_t m_seekTo = -1;
    int64_t m_wallBaseUs = 0;
    Clock::time_point m_wallStart;
    bool m_wallRunning = false;
    // Set and cleared by the worker alone, under m_mutex; so the worker may copy the pointer and
    // use the sink unlocked, while other threads need the lock.
    CAudioSink* m_sink = nullptr;
    bool m_soundClock = false;
    int64_t m_soundBaseUs = 0;
    std::atomic<unsigned> m_volume{100};

    std::mutex m_frameMutex;
    PlayerFrameCallback m_callback = nullptr;
    void* m_context = nullptr;
    std::vector<unsigned char> m_last;
    CMediaFrame m_lastFrame;
};

// Needs m_mutex held. A waiting seek counts as done, so the play time jumps to the target at once
// instead of showing the old position until the worker gets there. On the sound clock, a base of
// 5000000 and 1200000 played give 6200000.
int64_t CMediaPlayer::clockLocked() const
{
    if (m_seekTo >= 0)
        return m_seekTo;
    if (m_soundClock && m_sink)
        return m_soundBaseUs + m_sink->playedUs();
    return m_wallBaseUs + (m_wallRunning ? usSince(m_wallStart) : 0);
}

// Reads the old clock before switching: clearing m_soundClock first would make clockLocked()
// return a stale wall position. With m_playing false the wall clock stands still there.
void CMediaPlayer::toWallClockLocked()
{
    m_wallBaseUs = clockLocked();
    m_wallStart = Clock::now();
    m_wallRunning = m_playing;
    m_soundClock = false;
}

bool CMediaPlayer::open(const char* path)
{
    close();
    if (!path || !m_decoder.open(path, m_flags ? m_flags : (MEDIA_WANT_VIDEO | MEDIA_WANT_AUDIO)))
        return false;
    m_hasVideo = m_decoder.hasVideo();
    m_hasAudio = m_decoder.hasAudio();
    m_width = m_decoder.width();
    m_height = m_decoder.height();
    m_durationUs = m_decoder.durationUs();
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_quit = m_playing = m_completed = m_preview = false;
        m_seekTo = -1;
        m_wallBaseUs = 0;
        m_wallRunning = false;
        m_soundClock = false;
    }
    {
        std::lock_guard<std::mutex> g(m_frameMutex);
        m_lastFrame = CMediaFrame();
    }
    m_open = true;
    // Started last, as the worker reads the fields above without a lock.
    m_worker = std::thread(&CMediaPlayer::run, this);
    return true;
}

// Must not be called from the frame callback: on the worker, the thread would join itself. The
// last picture stays available to showFrame() until the next successful open.
void CMediaPlayer::close()
{
    if (m_worker.joinable()) {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_quit = true;
        }
        m_cv.notify_all();
        m_worker.join();
    }
    m_decoder.close();
    m_open = false;
    m_hasVideo = m_hasAudio = false;
    m_width = m_height = 0;
    m_durationUs = 0;
    std::lock_guard<std::mutex> g(m_mutex);
    m_playing = m_completed = m_preview = false;
    m_seekTo = -1;
    m_wallBaseUs = 0;
    m_wallRunning = false;
}

bool CMediaPlayer::play()
{
    if (!m_open)
        return false;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_completed) {
            m_completed = false;
            m_seekTo = 0;
        }
        if (!m_playing) {
            m_playing = true;
            m_preview = false;
            // The sound clock goes on when the worker resumes the device; the wall clock has to be
            // restarted from the present position, which is 0 after the rewind above.
            if (!m_soundClock) {
                m_wallBaseUs = clockLocked();
                m_wallStart = Clock::now();
                m_wallRunning = true;
            }
        }
    }
    m_cv.notify_all();
    return true;
}

bool CMediaPlayer::pause()
{
    if (!m_open)
        return false;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_completed)
            return false;
        if (m_playing) {
            // The wall position is frozen before m_wallRunning is cleared, or the time since
            // m_wallStart would be lost. On the sound clock, the worker pauses the device instead.
            if (!m_soundClock)
                m_wallBaseUs = clockLocked();
            m_wallRunning = false;
            m_playing = false;
        }
    }
    m_cv.notify_all();
    return true;
}

bool CMediaPlayer::stop()
{
    if (!m_open)
        return false;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_playing = m_completed = m_preview = false;
        m_wallRunning = false;
        m_wallBaseUs = 0;
        // The rewind is left to the worker; with m_preview cleared, it shows no picture of the
        // start.
        m_seekTo = 0;
    }
    m_cv.notify_all();
    return true;
}

void CMediaPlayer::seek(uint64_t position)
{
    if (!m_open)
        return;
    // Capped while still unsigned: a huge position would turn negative in the cast and read as no
    // seek.
    int64_t target = int64_t(std::min<uint64_t>(position, uint64_t(CMediaDecoder::kMaxTimeUs)));
    if (m_durationUs > 0)
        target = std::min(target, m_durationUs);
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_seekTo = target;
        m_completed = false;
        m_preview = !m_playing;
    }
    m_cv.notify_all();
}

bool CMediaPlayer::completed()
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_open && m_completed;
}

uint64_t CMediaPlayer::playTime()
{
    if (!m_open)
        return 0;
    int64_t t;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        t = clockLocked();
    }
    if (m_durationUs > 0)
        t = std::min(t, m_durationUs);
    return uint64_t(std::max<int64_t>(t, 0));
}

bool CMediaPlayer::showFrame()
{
    std::lock_guard<std::mutex> g(m_frameMutex);
    if (!m_lastFrame.data || !m_callback)
        return false;
    m_callback(m_context, &m_lastFrame);
    return true;
}

// Runs on the worker without m_mutex, so the callback can call playTime() or pause() without a
// deadlock. The picture is copied because the decoder reuses its buffer while showFrame() may be
// reading on another thread.
void CMediaPlayer::deliver()
{
    std::lock_guard<std::mutex> g(m_frameMutex);
    const int stride = m_decoder.bgraStride();
    const int h = m_decoder.bgraHeight();
    const size_t bytes = size_t(stride) * size_t(h);
    if (!m_decoder.bgra() || bytes == 0)
        return;
    m_last.resize(bytes);
    std::memcpy(m_last.data(), m_decoder.bgra(), bytes);
    m_lastFrame.format = MEDIA_FRAME_BGRA;
    m_lastFrame.width = m_decoder.bgraWidth();
    m_lastFrame.height = h;
    m_lastFrame.stride = stride;
    m_lastFrame.data = m_last.data();
    if (m_callback)
        m_callback(m_context, &m_lastFrame);
}

// The lock is held except around decoding, callbacks and the sink calls that may take time. A pass
// that has released it starts over, because callers may have changed the shared fields meanwhile.
// The locals belong to this thread alone.
void CMediaPlayer::run()
{
    std::unique_lock<std::mutex> lk(m_mutex);
    bool pending = false;        // a converted picture waits for its time
    int64_t pendingPts = 0;
    bool atEnd = false;
    int64_t endUs = 0;           // end of the last frame decoded
    int64_t soundEndUs = -1;     // end of the last sound decoded
    int64_t skipBefore = 0;      // frames ending before this are dropped (seek)
    bool sinkTried = false, sinkPaused = false;
    unsigned volumeSet = ~0u;
    int64_t lastPlayed = -1;
    Clock::time_point lastPlayedChange = Clock::now();

    // Decodes one frame: pictures are converted, sound goes to the device.
    // Returns false at the end. Runs unlocked.
    auto step = [&](bool forPreview) -> bool {
        const CMediaDecoder::Result r = m_decoder.next();
        if (r == CMediaDecoder::End)
            return false;
        const int64_t fEnd = std::max(m_decoder.frameEndUs(), m_decoder.framePtsUs());
        endUs = std::max(endUs, fEnd);
        if (r == CMediaDecoder::VideoFrame) {
            // In a 60-second file sought to 5000000, a frame ending at 4960000 is dropped and one
            // ending at 5040000 is kept. A frame that reaches the duration is kept too, or a seek
            // to the very end would show nothing.
            if (fEnd <= skipBefore && fEnd < m_durationUs)
                return true;
            if (pending)
                deliver();  // late: the sound ran short and more was read
            if (m_decoder.convertVideo()) {
                pending = true;
                pendingPts = m_decoder.framePtsUs();
            }
        } else {
            soundEndUs = fEnd;
            if (!forPreview && fEnd > skipBefore && m_sink && m_decoder.convertAudio(m_sink->rate(), m_sink->channels()))
                m_sink->push(m_decoder.pcm(), m_decoder.pcmBytes());
        }
        return true;
    };

    while (!m_quit) {
        if (m_seekTo >= 0) {
            const int64_t target = m_seekTo;
            CAudioSink* sink = m_sink;
            lk.unlock();
            m_decoder.seek(target);
            if (sink)
                sink->reset();
            lk.lock();
            // A newer target leaves m_seekTo set for the next pass; clearing it here would lose
            // that seek.
            if (m_seekTo != target)
                continue;  // a newer seek came in meanwhile
            m_seekTo = -1;
            m_wallBaseUs = target;
            m_wallStart = Clock::now();
            m_soundBaseUs = target;
            // A seek gives the sound clock another try even after a stall; only a failed device
            // stays on the wall clock.
            m_soundClock = m_sink && !m_sink->failed();
            pending = atEnd = false;
            endUs = target;
            soundEndUs = -1;
            skipBefore = target;
            lastPlayed = -1;
            lastPlayedChange = Clock::now();
            continue;
        }
        if (!m_playing) {
            if (m_sink && !sinkPaused) {
                CAudioSink* sink = m_sink;
                lk.unlock();
                sink->setPaused(true);
                lk.lock();
                sinkPaused = true;
                continue;
            }
            if (m_preview) {
                // Cleared before unlocking, so a seek that arrives during the decoding can ask for
                // another preview.
                m_preview = false;
                if (m_hasVideo) {
                    lk.unlock();
                    pending = false;
                    // Decodes until one picture is converted or the file ends; the picture is then
                    // delivered at once, whatever the clock says.
                    while (!pending && step(true)) {
                    }
                    if (pending)
                        deliver();
                    pending = false;
                    lk.lock();
                }
                continue;
            }
            // Needs no time limit: play, seek, stop and close notify after changing the state
            // under the lock.
            m_cv.wait(lk);
            continue;
        }

        // Playing.
        if (m_hasAudio && !sinkTried) {
            // Set first, so disabled sound or a failed create() is not tried again until the next
            // open. A file that is only opened or previewed creates no sink.
            sinkTried = true;
            if (soundOutputOn()) {
                lk.unlock();
                CAudioSink* sink = CAudioSink::create();
                lk.lock();
                if (sink) {
                    m_sink = sink;
                    // Read before m_soundClock is set, while the wall clock still answers, so that
                    // the sound clock carries on from the same position.
                    m_soundBaseUs = clockLocked();
                    m_soundClock = true;
                    sinkPaused = false;
                    lastPlayed = -1;
                    lastPlayedChange = Clock::now();
                }
            }
            continue;
        }
        // volumeSet starts at a value that setVolume() cannot store, so a new sink gets its volume
        // before any sound is pushed.
        if (m_sink && (sinkPaused || volumeSet != m_volume.load())) {
            CAudioSink* sink = m_sink;
            const unsigned vol = m_volume.load();
            const bool resume = sinkPaused;
            lk.unlock();
            sink->setVolume(vol);
            if (resume)
                sink->setPaused(false);
            lk.lock();
            volumeSet = vol;
            sinkPaused = false;
            // Time spent paused must not count as a stall.
            lastPlayedChange = Clock::now();
            continue;
        }
        if (m_soundClock) {
            const int64_t played = m_sink->playedUs();
            if (m_sink->failed()) {
                toWallClockLocked();
            } else if (played != lastPlayed) {
                lastPlayed = played;
                lastPlayedChange = Clock::now();
            } else if (usSince(lastPlayedChange) > kStallUs) {
                toWallClockLocked();
            }
        }

        const int64_t now = clockLocked();
        // A picture due at 1000000 is delivered from 998000 on.
        if (pending && now >= pendingPts - kEarlyUs) {
            lk.unlock();
            deliver();
            lk.lock();
            pending = false;
            continue;
        }
        const int64_t soundAhead = soundEndUs - now;
        // With sound and no picture waiting, reading goes on while the lead is below one second:
        // at 3000000, sound decoded to 3900000 still reads, to 4000000 does not. Before any sound,
        // soundEndUs is -1 and the lead is negative, so it reads.
        const bool wantRead = !atEnd
            && (pending ? (m_hasAudio && soundAhead < kSoundLowUs) : (!m_hasAudio || soundAhead < kSoundAheadUs));
        if (wantRead) {
            lk.unlock();
            const bool more = step(false);
            lk.lock();
            if (!more)
                atEnd = true;
            continue;
        }
        if (atEnd && !pending) {
            // A sound clock with nothing left to play stops, perhaps short of endUs, so an empty
            // buffer also counts as the end.
            const bool soundLeft = m_soundClock && m_sink->bufferedUs() > 0;
            if (now >= endUs || (!soundLeft && m_soundClock)) {
                m_completed = true;
                m_playing = false;
                // From here clockLocked() returns the fixed m_wallBaseUs: with the last frame
                // ending at 59980000 and a duration of 60000000, the play time reads 60000000.
                m_soundClock = false;
                m_wallRunning = false;
                m_wallBaseUs = m_durationUs > 0 ? std::max(endUs, m_durationUs) : endUs;
                continue;
            }
        }
        // Waits last at most 10 ms: for a picture 25000 us away the worker sleeps 10000 and looks
        // again, as the sound clock need not keep step with this timer.
        int64_t waitUs = 10000;
        if (pending)
            waitUs = std::clamp<int64_t>(pendingPts - now, 1000, 10000);
        else if (atEnd)
            waitUs = std::clamp<int64_t>(endUs - now, 1000, 10000);
        m_cv.wait_for(lk, std::chrono::microseconds(waitUs));
    }

    CAudioSink* sink = m_sink;
    // Cleared under the lock before the sink is destroyed, so playTime() on another thread cannot
    // reach a dead one.
    m_sink = nullptr;
    m_soundClock = false;
    lk.unlock();
    CAudioSink::destroy(sink);
}

CMediaPlayer* asPlayer(void* p)
{
    return static_cast<CMediaPlayer*>(p);
}
}  // namespace

void* Player_Create(unsigned flags)
{
    // Other bits are masked off: 27 gives 3. If neither flag is left, open() asks for both
    // streams.
    return new CMediaPlayer(flags & (MEDIA_WANT_VIDEO | MEDIA_WANT_AUDIO));
}

int Player_Open(void* player, const char* path)
{
    if (!player)
        return 0;
    const bool ok = asPlayer(player)->open(path);
    if (!ok)
        qCInfo(lcMedia) << "open failed";
    return ok ? 1 : 0;
}

int Player_Play(void* player)
{
    return player && asPlayer(player)->play() ? 1 : 0;
}

int Player_Pause(void* player)
{
    return player && asPlayer(player)->pause() ? 1 : 0;
}

int Player_Stop(void* player)
{
    return player && asPlayer(player)->stop() ? 1 : 0;
}

void Player_Close(void* player)
{
    if (player)
        asPlayer(player)->close();
}

void Player_Release(void* player)
{
    // The destructor closes the player, which joins the worker before the members go.
    delete asPlayer(player);
}

int Player_IsCompleted(void* player)
{
    return player && asPlayer(player)->completed() ? 1 : 0;
}

uint64_t Player_GetDuration(void* player)
{
    return player ? asPlayer(player)->duration() : 0;
}

uint64_t Player_GetPlayTime(void* player)
{
    return player ? asPlayer(player)->playTime() : 0;
}

void Player_Seek(void* player, uint64_t position)
{
    if (player)
        asPlayer(player)->seek(position);
}

int Player_HasVideo(void* player)
{
    return player && asPlayer(player)->hasVideo() ? 1 : 0;
}

int Player_HasAudio(void* player)
{
    return player && asPlayer(player)->hasAudio() ? 1 : 0;
}

int Player_GetVideoWidth(void* player)
{
    return player ? asPlayer(player)->width() : 0;
}

int Player_GetVideoHeight(void* player)
{
    return player ? asPlayer(player)->height() : 0;
}

void Player_SetAudioVolume(void* player, unsigned volume)
{
    if (player)
        asPlayer(player)->setVolume(volume);
}

void Player_SetVideoFrameHandle(void* player, PlayerFrameCallback callback, void* context)
{
    if (player)
        asPlayer(player)->setFrameHandle(callback, context);
}

void Player_EnableVideoCropBorder(void*, unsigned)
{
    static std::once_flag once;
    std::call_once(once, [] { qCInfo(lcMedia) << "border cropping is not done; pictures are shown whole"; });
}

int Player_ShowVideoFrame(void* player)
{
    return player && asPlayer(player)->showFrame() ? 1 : 0;
}

void Media_SetSoundOutput(int enabled)
{
    // Read once per open file, when it first plays with sound; a sink already made stays in use.
    // After this call the environment no longer counts.
    g_soundOutput.store(enabled ? 1 : 0);
}
