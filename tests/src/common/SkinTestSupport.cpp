/*
 * Support for widget tests that run against a real QApplication: it writes PNG and GIF pictures
 * into a temporary folder, reads back rendered pixels and sends synthetic mouse events. The
 * picture helpers return the path of the file they wrote, so a test passes a name and hands the
 * result to the code under test. They report a failed save or open through EXPECT_TRUE, which
 * marks the test failed but still returns the path. The GIF bytes are assembled by hand, down to
 * the LZW codes.
 */
#include "tests/src/common/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace skintest {

const QList<QColor> kFrameColours = {
    QColor(200, 30, 30), QColor(30, 200, 30), QColor(30, 30, 200), QColor(120, 120, 120)};

namespace {
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QApplication keeps references to argc and argv, so they are static and outlive this
        // call.
        static int argc = 1;
        static char arg0[] = "test_skin";
        static char* argv[] = {arg0, nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};
// Registered during static initialisation, so the application exists before the first test's body
// runs; googletest owns and deletes the environment.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);
} // namespace

QString scratch()
{
    // One folder serves the whole run and is removed at exit, so a repeated picture name
    // overwrites the earlier file.
    static QTemporaryDir dir;
    return dir.path();
}

// A name that is already a full path is used as it stands.
static QString pathFor(const QString& name)
{
    return name.startsWith(QLatin1Char('/')) ? name : scratch() + QLatin1Char('/') + name;
}

QString flatPicture(const QString& name, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = pathFor(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

QString stripPicture(const QString& name, QSize frame)
{
    // Frames lie side by side: with a 10x5 frame the image is 40x5 and frame 2 starts at x = 20,
    // filled with kFrameColours[2].
    QImage image(frame.width() * 4, frame.height(), QImage::Format_ARGB32);
    QPainter painter(&image);
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRect(i * frame.width(), 0, frame.width(), frame.height()), kFrameColours[i]);
    painter.end();
    const QString path = pathFor(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

QString missingPicture()
{
    return scratch() + QStringLiteral("/no such picture.png");
}

QColor pixelAt(QWidget& w, QPoint at)
{
    // grab() renders the widget without it being on screen; the point counts in pixels of the
    // grabbed image.
    const QImage image = w.grab().toImage();
    return image.pixelColor(at);
}

} // namespace skintest

#include "src/common/QIAnyUtil.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>

namespace skintest {

namespace {
// Low byte first, as GIF stores its numbers: 300 becomes 0x2C 0x01.
void put16(QByteArray& out, int v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

// LZW codes of a flat frame: a clear code before every pair of pixels keeps
// the code size at 3 bits, which any decoder accepts.
QByteArray flatFrameData(int pixels, int index)
{
    // Pixel values take codes 0 to 3, so index must stay below 4 or it would read as a control
    // code.
    const int clear = 4, end = 5;
    QList<int> codes;
    for (int i = 0; i < pixels; i += 2) {
        codes << clear << index;
        if (i + 1 < pixels)
            codes << index;
    }
    codes << end;
    QByteArray packed;
    quint32 acc = 0;
    int bits = 0;
    // Codes are packed from the low bits up. Three pixels of index 1 give 4 1 1 4 1 5, 18 bits,
    // packed as 4C 98 02.
    for (int c : codes) {
        acc |= quint32(c) << bits;
        bits += 3;
        while (bits >= 8) {
            packed.append(char(acc & 0xff));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits)
        packed.append(char(acc & 0xff));
    QByteArray blocks;
    // A sub-block's length is a single byte, hence at most 255 bytes each; a zero length ends the
    // data.
    for (int at = 0; at < packed.size(); at += 255) {
        const QByteArray part = packed.mid(at, 255);
        blocks.append(char(part.size()));
        blocks.append(part);
    }
    blocks.append('\0');
    return blocks;
}
} // namespace

QString gifPicture(const QString& name, QSize size, const QList<QColor>& frames, int delayCs, bool loop)
{
    QByteArray gif("GIF89a");
    put16(gif, size.width());
    put16(gif, size.height());
    gif.append(char(0xF1)); // global table of 4 entries
    gif.append('\0');
    gif.append('\0');
    for (int i = 0; i < 4; ++i) {
        // Frame i is drawn with table entry i, so at most four frames work; unused entries are
        // black.
        const QColor c = i < frames.size() ? frames[i] : QColor(Qt::black);
        gif.append(char(c.red()));
        gif.append(char(c.green()));
        gif.append(char(c.blue()));
    }
    if (loop) {
        gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
        put16(gif, 0); // for ever
        gif.append('\0');
    }
    for (int i = 0; i < frames.size(); ++i) {
        gif.append("\x21\xF9\x04", 3);
        gif.append('\0');
        put16(gif, delayCs);
        gif.append('\0');
        gif.append('\0');
        gif.append(char(0x2C));
        put16(gif, 0);
        put16(gif, 0);
        put16(gif, size.width());
        put16(gif, size.height());
        gif.append('\0');
        gif.append(char(2)); // minimum code size
        gif.append(flatFrameData(size.width() * size.height(), i));
    }
    gif.append(char(0x3B));
    const QString path = pathFor(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(gif);
    return path;
}

void sendMouse(QWidget& w, QEvent::Type type, QPoint local, Qt::MouseButtons held)
{
    // A move names no button as its cause; buttons kept down during it are passed in held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(local), QPointF(w.mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

void sendMoveToGlobal(QWidget& w, QPoint global)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(w.mapFromGlobal(global)), QPointF(global), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

QString freshResourceFolder()
{
    // Each call gets its own folder, Resources1, Resources2 and so on, so pictures from an earlier
    // call are not found.
    static int n = 0;
    const QString root = scratch() + QStringLiteral("/Resources%1").arg(++n);
    QDir().mkpath(root + QStringLiteral("/image/pic"));
    QIAnyUtil::getResourcePath(); // fixes the folder once; then overridden here
    QIAnyUtil::s_resourcePath = root;
    return root + QStringLiteral("/image");
}

} // namespace skintest
