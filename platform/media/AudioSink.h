#pragma once
// Sound output of one player: interleaved S16 PCM pushed by the player's
// worker into a bounded buffer, fed to the default audio device in push mode
// from a thread of the sink's own (the audio back end needs an event loop).
// playedUs() tells how much of the pushed sound the device has taken, which
// is the player's clock while sound plays.
#include <QByteArray>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <mutex>

class QAudioOutput;
class QIODevice;
class QThread;
class QTimer;

class CAudioSink : public QObject {
    Q_OBJECT
public:
    // A sink on the default output device, or null when there is none, when
    // it refuses 16-bit PCM, or when no application object exists.
    static CAudioSink* create();
    // Stops the device and the sink's thread, then frees the sink.
    static void destroy(CAudioSink* sink);

    int rate() const { return m_rate; }
    int channels() const { return m_channels; }

    // Appends PCM; what does not fit in the buffer (about 1.5 s) is dropped.
    void push(const unsigned char* data, int bytes);
    // Microseconds of sound the device has taken since the last reset.
    int64_t playedUs() const { return m_playedUs.load(); }
    // Microseconds of sound pushed but not yet taken.
    int64_t bufferedUs() const;
    // The device reported an error other than an underrun.
    bool failed() const { return m_failed.load(); }

    // These wait until the sink's thread has applied them.
    void reset();
    void setPaused(bool paused);
    void setVolume(unsigned volume);

private:
    CAudioSink() = default;
    bool start();
    void stop();
    void feed();
    int64_t bytesToUs(int64_t bytes) const;

    QThread* m_thread = nullptr;
    QAudioOutput* m_output = nullptr;
    QIODevice* m_device = nullptr;
    QTimer* m_timer = nullptr;
    int m_rate = 0;
    int m_channels = 0;
    int m_capacity = 0;

    mutable std::mutex m_mutex;
    QByteArray m_buffer;        // guarded by m_mutex
    int64_t m_written = 0;      // bytes handed to the device since the reset
    std::atomic<int64_t> m_playedUs{0};
    std::atomic<bool> m_failed{false};
};
