// CAudioSink over QAudioOutput in push mode.
#include "platform/media/AudioSink.h"
#include "platform/media/MediaLog.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int kFeedIntervalMs = 10;

// Runs f on the target's thread and returns when it is done, so lambdas may capture the caller's
// locals by reference. On the target's own thread f is called directly, because a blocking queued
// call there would deadlock.
template <typename F>
void runOn(QObject* target, F&& f)
{
    if (QThread::currentThread() == target->thread())
        f();
    else
        QMetaObject::invokeMethod(target, std::forward<F>(f), Qt::BlockingQueuedConnection);
}
}  // namespace

CAudioSink* CAudioSink::create()
{
    if (!QCoreApplication::instance())
        return nullptr;
    auto* sink = new CAudioSink;
    sink->m_thread = new QThread;
    sink->m_thread->setObjectName(QStringLiteral("media-sound"));
    // The move comes before start(), so that the timer and the audio output are created on the
    // thread whose event loop serves them.
    sink->moveToThread(sink->m_thread);
    sink->m_thread->start();
    bool ok = false;
    runOn(sink, [&] { ok = sink->start(); });
    if (!ok) {
        destroy(sink);
        return nullptr;
    }
    return sink;
}

void CAudioSink::destroy(CAudioSink* sink)
{
    if (!sink)
        return;
    // The timer and output must go on their own thread while its loop still runs. Only then is the
    // loop ended and waited for, since a QThread must not be deleted while running. This also
    // cleans up after a start() that failed halfway.
    runOn(sink, [sink] { sink->stop(); });
    sink->m_thread->quit();
    sink->m_thread->wait();
    delete sink->m_thread;
    delete sink;
}

bool CAudioSink::start()
{
    const QAudioDeviceInfo dev = QAudioDeviceInfo::defaultOutputDevice();
    if (dev.isNull()) {
        qCInfo(lcMedia) << "no sound device; the play time follows the wall clock";
        return false;
    }
    QAudioFormat fmt;
    fmt.setSampleRate(48000);
    fmt.setChannelCount(2);
    fmt.setSampleSize(16);
    fmt.setCodec(QStringLiteral("audio/pcm"));
    fmt.setByteOrder(QAudioFormat::LittleEndian);
    fmt.setSampleType(QAudioFormat::SignedInt);
    if (!dev.isFormatSupported(fmt))
        fmt = dev.nearestFormat(fmt);
    // The nearest format may be anything the device likes, so it is checked again; the rest of the
    // class counts on two-byte samples and one or two channels.
    if (fmt.sampleSize() != 16 || fmt.sampleType() != QAudioFormat::SignedInt
        || fmt.byteOrder() != QAudioFormat::LittleEndian || fmt.channelCount() < 1 || fmt.channelCount() > 2
        || fmt.sampleRate() < 8000) {
        qCInfo(lcMedia) << "the sound device takes no 16-bit PCM; the play time follows the wall clock";
        return false;
    }
    m_rate = fmt.sampleRate();
    m_channels = fmt.channelCount();
    // One and a half seconds in bytes: 48000 Hz stereo gives 48000 * 2 * 2 * 3 / 2 = 288000.
    m_capacity = m_rate * m_channels * 2 * 3 / 2;

    m_output = new QAudioOutput(dev, fmt, this);
    connect(m_output, &QAudioOutput::stateChanged, this, [this](QAudio::State) {
        const QAudio::Error e = m_output->error();
        if (e == QAudio::OpenError || e == QAudio::IOError || e == QAudio::FatalError) {
            // exchange lets only the first error be logged; the flag then stays set, also across
            // reset().
            if (!m_failed.exchange(true))
                qCWarning(lcMedia) << "sound output failed, error" << int(e);
        }
    });
    m_device = m_output->start();
    if (!m_device || m_output->error() == QAudio::OpenError) {
        qCInfo(lcMedia) << "the sound device cannot be opened; the play time follows the wall clock";
        delete m_output;
        m_output = nullptr;
        return false;
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(kFeedIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &CAudioSink::feed);
    m_timer->start();
    return true;
}

void CAudioSink::stop()
{
    delete m_timer;
    m_timer = nullptr;
    if (m_output) {
        m_output->stop();
        delete m_output;
        m_output = nullptr;
    }
    m_device = nullptr;
}

// Gives 0 while the rate is still unset. At 48000 Hz stereo, 192000 bytes make 1000000 us.
int64_t CAudioSink::bytesToUs(int64_t bytes) const
{
    const int64_t perSecond = int64_t(m_rate) * m_channels * 2;
    return perSecond > 0 ? bytes * 1000000 / perSecond : 0;
}

void CAudioSink::push(const unsigned char* data, int bytes)
{
    if (!data || bytes <= 0)
        return;
    std::lock_guard<std::mutex> g(m_mutex);
    const int room = m_capacity - m_buffer.size();
    if (room <= 0)
        return;
    int n = std::min(bytes, room);
    // Cuts to whole sample frames, as a split frame would shift the channels of all later sound.
    // With stereo and room for 10 bytes, 8 are taken.
    n -= n % (m_channels * 2);
    m_buffer.append(reinterpret_cast<const char*>(data), n);
}

int64_t CAudioSink::bufferedUs() const
{
    int64_t pending;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        pending = m_buffer.size();
    }
    // What the device holds but has not played yet counts too.
    const int64_t played = m_playedUs.load();
    return bytesToUs(pending) + std::max<int64_t>(bytesToUs(m_written) - played, 0);
}

// Runs on each timer tick: moves as much buffered sound as the device has room for, then works out
// the play position anew. The lock is not held during the device write, so push() need not wait
// for it.
void CAudioSink::feed()
{
    if (!m_output || !m_device)
        return;
    const int free = m_output->bytesFree();
    if (free > 0) {
        QByteArray chunk;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            chunk = m_buffer.left(free);
            m_buffer.remove(0, chunk.size());
        }
        if (!chunk.isEmpty()) {
            const qint64 n = m_device->write(chunk);
            if (n > 0)
                m_written += n;
            if (n < chunk.size()) {
                // Give back what the device did not take.
                std::lock_guard<std::mutex> g(m_mutex);
                // Goes to the front, because push() may have appended newer sound meanwhile. The
                // buffer can then exceed m_capacity for a while, which push() treats as no room.
                m_buffer.prepend(chunk.mid(int(std::max<qint64>(n, 0))));
            }
        }
    }
    // Sound still in the device's own buffer is not counted as played: with 19200 bytes written
    // and 9600 held at 48000 Hz stereo, the position is 50000 us.
    const int64_t held = std::max(0, m_output->bufferSize() - m_output->bytesFree());
    const int64_t played = bytesToUs(std::max<int64_t>(m_written - held, 0));
    // The position only moves forward between resets, so a change in the reported free space
    // cannot turn the player's clock back.
    if (played > m_playedUs.load())
        m_playedUs.store(played);
}

void CAudioSink::reset()
{
    runOn(this, [this] {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_buffer.clear();
        }
        m_written = 0;
        m_playedUs.store(0);
        if (m_output) {
            // Read before stop(), which changes the state; a paused sink thus stays paused after
            // the restart.
            const bool suspended = m_output->state() == QAudio::SuspendedState;
            m_output->stop();
            // Each start() hands out the device to write to, so the old pointer must be replaced.
            m_device = m_output->start();
            if (suspended)
                m_output->suspend();
        }
    });
}

// Only the device is suspended or resumed; the sound waiting in m_buffer is kept.
void CAudioSink::setPaused(bool paused)
{
    runOn(this, [this, paused] {
        if (!m_output)
            return;
        if (paused)
            m_output->suspend();
        else
            m_output->resume();
    });
}

void CAudioSink::setVolume(unsigned volume)
{
    runOn(this, [this, volume] {
        // Maps 0 to 100 onto 0.0 to 1.0; larger values count as 100, so 150 gives 1.0.
        if (m_output)
            m_output->setVolume(std::min(volume, 100u) / 100.0);
    });
}
