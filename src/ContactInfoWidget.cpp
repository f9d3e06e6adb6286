#include "src/ContactInfoWidget.h"

#include "src/common/DataTextFont.h"
#include "src/common/QIAnyUtil.h"
#include "src/util/CheckedPicture.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>

namespace {

// The picture in the bytes, or a null image when they hold none or one
// too large to decode.
QImage DecodePhoto(const tagImageDatas& photo)
{
    const QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(photo.data),
                                                     static_cast<int>(photo.size));
    constexpr int side = ContactInfoWidget::kMaxPhotoSide;
    return CheckedPicture(bytes, PictureLimit{qint64(side) * side, side}).read();
}

} // namespace

ContactInfoWidget::ContactInfoWidget(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    m_labPhone->setTextFormat(Qt::PlainText);
    m_labEmail->setTextFormat(Qt::PlainText);
    // The values come from the backup and may hold emoji.
    m_labPhone->setFont(DataTextFont::Of(m_labPhone->font()));
    m_labEmail->setFont(DataTextFont::Of(m_labEmail->font()));
    ShowPlaceholder();
}

ContactInfoWidget::~ContactInfoWidget()
{
    m_imagewidget->setImageback(nullptr, true);
}

void ContactInfoWidget::ShowPlaceholder()
{
    m_imagewidget->SetImageBackgroud(
        QIAnyUtil::getResourcePath() + QStringLiteral("/image/Message_PHOTO.png"), true);
}

void ContactInfoWidget::setPhoto(tagImageDatas photo, std::string, std::string)
{
    if (!photo.data) {
        ShowPlaceholder();
        m_photo.reset();
        return;
    }
    // The new picture is in place before the old one goes.
    std::unique_ptr<QImage> image(new QImage(DecodePhoto(photo)));
    m_imagewidget->setImageback(image.get(), true);
    m_photo = std::move(image);
}

void ContactInfoWidget::setPhone(std::string phone)
{
    m_labPhone->setText(QString::fromStdString(phone));
}

void ContactInfoWidget::setEmail(QString email)
{
    m_labEmail->setText(email);
}

void ContactInfoWidget::clearInfo()
{
    m_labPhone->setText(QString());
    m_labEmail->setText(QString());
    ShowPlaceholder();
    m_photo.reset();
}

void ContactInfoWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(0, 0, width(), height(), QColor(233, 233, 233));
    painter.fillRect(0, 0, 1, height(), QColor(138, 138, 138));
}
