/*
 * Draws the newest delivered frame as a textured quad. showImage() copies the pixels into the
 * pending slot under the mutex and queues takeFrame(), which swaps the slot into m_current on the
 * GUI thread and asks for a repaint; paintGL() then uploads a dirty frame and draws it. The
 * texture's sides are powers of two, so two scale factors tell the quad which part of it holds the
 * picture.
 */
#include "src/VideoPlayer/QOpenGLVideoView.h"

#include <QOpenGLShaderProgram>

#include <cstring>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

int powceil(int n)
{
    if (n <= 1)
        return 1;
    // Counts the digits of n in binary and how many of them are ones. 640 is 1010000000, ten
    // digits with two ones, so the result is 1 << 10 = 1024; 512 has a single one and comes back
    // unchanged.
    int bits = 0, ones = 0;
    for (unsigned v = unsigned(n); v; v >>= 1) {
        ++bits;
        ones += int(v & 1u);
    }
    return ones == 1 ? n : 1 << bits;
}

namespace {
const char* const kVertexShader =
    "attribute vec2 vPosition;\n"
    "attribute vec2 a_texCoord;\n"
    "varying vec2 tc;\n"
    "void main(void)\n"
    "{\n"
    "    gl_Position = vec4(vPosition, 0.0, 1.0);\n"
    "    tc = a_texCoord;\n"
    "}\n";
const char* const kFragmentShader =
    "varying vec2 tc;\n"
    "uniform sampler2D frame;\n"
    "void main(void)\n"
    "{\n"
    "    gl_FragColor = vec4(texture2D(frame, tc).rgb, 1.0);\n"
    "}\n";
constexpr int kMinTextureSide = 128;
}  // namespace

QOpenGLVideoView::QOpenGLVideoView(QWidget* parent)
    : QOpenGLWidget(parent)
{
    setMouseTracking(true);
}

QOpenGLVideoView::~QOpenGLVideoView()
{
    // Deleting GL objects needs their context current. A view that never got as far as creating
    // any skips this.
    if (m_texture || m_program) {
        makeCurrent();
        if (m_texture)
            glDeleteTextures(1, &m_texture);
        delete m_program;
        doneCurrent();
    }
}

bool QOpenGLVideoView::showImage(const unsigned char* data, unsigned width, unsigned height, unsigned stride)
{
    // Null data passes whatever its sizes are, since it only blanks the view. For a real frame,
    // the whole pixels in a row must cover the width.
    if (data && (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || stride / 4 < width
                 || stride > 4 * kMaxSide + 4096))
        return false;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_hasPending)
            m_replaced.fetch_add(1);
        m_pending.null = !data;
        if (data) {
            const size_t bytes = size_t(stride) * size_t(height);
            m_pending.bytes.resize(bytes);
            std::memcpy(m_pending.bytes.data(), data, bytes);
            m_pending.width = int(width);
            m_pending.height = int(height);
            m_pending.stride = int(stride);
        }
        m_hasPending = true;
    }
    // At most one takeFrame() call waits in the event queue. It clears the flag under the mutex
    // before it looks at the slot, so a frame stored later queues a call of its own, and a call
    // that finds the slot empty just returns.
    if (!m_queued.exchange(true))
        QMetaObject::invokeMethod(this, &QOpenGLVideoView::takeFrame, Qt::QueuedConnection);
    return true;
}

void QOpenGLVideoView::takeFrame()
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_queued.store(false);
        if (!m_hasPending)
            return;
        // Swapping keeps the lock short, and the old frame's buffer goes back to the slot for the
        // next copy to reuse.
        std::swap(m_current, m_pending);
        m_hasPending = false;
    }
    m_dirty = true;
    update();
}

void QOpenGLVideoView::initializeGL()
{
    initializeOpenGLFunctions();
    m_program = new QOpenGLShaderProgram;
    m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
    m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    m_program->bindAttributeLocation("vPosition", 0);
    m_program->bindAttributeLocation("a_texCoord", 1);
    if (!m_program->link()) {
        // Without a program paintGL() stops after clearing, so the view stays black.
        delete m_program;
        m_program = nullptr;
    }
    // A context made anew (the view moved to another window) has no texture.
    m_texture = 0;
    m_imageWidth = m_imageHeight = m_powerWidth = m_powerHeight = 0;
    m_dirty = !m_current.null;
}

void QOpenGLVideoView::resizeGL(int w, int h)
{
    glViewport(0, 0, int(w * devicePixelRatioF()), int(h * devicePixelRatioF()));
}

void QOpenGLVideoView::upload()
{
    m_dirty = false;
    if (m_current.null) {
        // Black until the next frame, which makes the texture anew.
        m_imageWidth = m_imageHeight = m_powerWidth = m_powerHeight = 0;
        return;
    }
    if (!m_texture)
        glGenTextures(1, &m_texture);
    const int w = m_current.width, h = m_current.height, stride = m_current.stride;
    glBindTexture(GL_TEXTURE_2D, m_texture);
    if (w != m_imageWidth || h != m_imageHeight || stride > 4 * m_powerWidth) {
        // The width is taken from the stride because whole rows are uploaded. A 640x360 frame with
        // a stride of 2560 gets a 1024x512 texture and the scales 640 / 1024 = 0.625 and 360 / 512
        // = 0.703.
        m_powerWidth = std::max(powceil(stride / 4), kMinTextureSide);
        m_powerHeight = std::max(powceil(h), kMinTextureSide);
        m_imageWidth = w;
        m_imageHeight = h;
        m_widthScale = float(w) / float(m_powerWidth);
        m_heightScale = float(h) / float(m_powerHeight);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_powerWidth, m_powerHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        ++m_textureBuilds;
    }
    // Whole rows, padding included; the scales hide what lies past the frame.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, stride / 4, h, GL_BGRA, GL_UNSIGNED_BYTE, m_current.bytes.data());
}

void QOpenGLVideoView::paintGL()
{
    if (m_dirty)
        upload();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (m_imageWidth == 0 || m_imageHeight == 0 || !m_texture || !m_program)
        return;
    // First row at the top; the quad fills the view.
    const GLfloat vertices[] = {-1, 1, -1, -1, 1, 1, 1, -1};
    const GLfloat coords[] = {0, 0, 0, m_heightScale, m_widthScale, 0, m_widthScale, m_heightScale};
    m_program->bind();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    m_program->setUniformValue("frame", 0);
    m_program->enableAttributeArray(0);
    m_program->enableAttributeArray(1);
    m_program->setAttributeArray(0, GL_FLOAT, vertices, 2);
    m_program->setAttributeArray(1, GL_FLOAT, coords, 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_program->disableAttributeArray(0);
    m_program->disableAttributeArray(1);
    m_program->release();
}
