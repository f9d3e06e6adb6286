#pragma once
// The OpenGL view that draws the player's video frames: each packed BGRA
// frame is copied on the thread that delivers it and drawn on the GUI thread
// as one textured quad filling the view. Only the latest frame is kept while
// the GUI thread is busy, so a slow window never piles frames up.
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <atomic>
#include <mutex>
#include <vector>

class QOpenGLShaderProgram;

// The smallest power of two not below n (1 for 0).
int powceil(int n);

class QOpenGLVideoView : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    // Frames larger than this on either side are ignored.
    static constexpr unsigned kMaxSide = 16384;

    explicit QOpenGLVideoView(QWidget* parent = nullptr);
    ~QOpenGLVideoView() override;

    // Any thread. Copies stride x height bytes of `data` before returning;
    // null data blanks the view until the next frame. A frame with a size of
    // 0, above kMaxSide or a stride below 4 x width is ignored. Returns true
    // when the frame was taken.
    bool showImage(const unsigned char* data, unsigned width, unsigned height, unsigned stride);

    // The texture as the last drawn frame left it (GUI thread).
    int imageWidth() const { return m_imageWidth; }
    int imageHeight() const { return m_imageHeight; }
    int textureWidth() const { return m_powerWidth; }
    int textureHeight() const { return m_powerHeight; }
    float widthScale() const { return m_widthScale; }
    float heightScale() const { return m_heightScale; }
    // How often the texture's storage was made.
    int textureBuilds() const { return m_textureBuilds; }
    // Frames copied in but replaced by a newer one before they were drawn.
    int framesReplaced() const { return m_replaced.load(); }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    struct Frame {
        std::vector<unsigned char> bytes;
        bool null = true;
        int width = 0, height = 0, stride = 0;
    };
    void takeFrame();
    void upload();

    // Hand-over from the delivering thread: one slot, the newest frame wins.
    std::mutex m_mutex;
    Frame m_pending;
    bool m_hasPending = false;
    std::atomic<bool> m_queued{false};
    std::atomic<int> m_replaced{0};

    // GUI thread only.
    Frame m_current;
    bool m_dirty = false;
    unsigned m_texture = 0;
    QOpenGLShaderProgram* m_program = nullptr;
    int m_imageWidth = 0, m_imageHeight = 0;
    int m_powerWidth = 0, m_powerHeight = 0;
    float m_widthScale = 1.0f, m_heightScale = 1.0f;
    int m_textureBuilds = 0;
};
