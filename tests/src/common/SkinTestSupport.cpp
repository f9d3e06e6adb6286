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
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);
} // namespace

QString scratch()
{
    static QTemporaryDir dir;
    return dir.path();
}

QString flatPicture(const QString& name, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = scratch() + QLatin1Char('/') + name;
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

QString stripPicture(const QString& name, QSize frame)
{
    QImage image(frame.width() * 4, frame.height(), QImage::Format_ARGB32);
    QPainter painter(&image);
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRect(i * frame.width(), 0, frame.width(), frame.height()), kFrameColours[i]);
    painter.end();
    const QString path = scratch() + QLatin1Char('/') + name;
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

QString missingPicture()
{
    return scratch() + QStringLiteral("/no such picture.png");
}

QColor pixelAt(QWidget& w, QPoint at)
{
    const QImage image = w.grab().toImage();
    return image.pixelColor(at);
}

} // namespace skintest
