#pragma once
// The contact card beside the contacts table: the person's photo (or the
// placeholder picture), the row's number or e-mail address and the person's
// e-mail addresses. Texts are shown as plain text, whatever they hold.
//
// The photo is decoded from the record's bytes in memory; nothing is
// written to disk. Bytes that are not a picture, or a picture whose header
// gives an empty size or one larger than kMaxPhotoSide on a side (for a GIF,
// its logical screen counts too), leave the photo area empty.
//
// GUI thread only.
#include "src/DataChunk.h"

#include <QWidget>

#include <memory>
#include <string>

#include "ui_ContactInfoWidget.h"

class QImage;

class ContactInfoWidget : public QWidget, public Ui_ContactInfoWidget {
    Q_OBJECT
public:
    static const int kMaxPhotoSide = 4096;

    explicit ContactInfoWidget(QWidget* parent = nullptr);
    ~ContactInfoWidget() override;

    // Shows the photo of `photo` (not owned, only read), or the placeholder
    // when it has no bytes. name and number (UTF-8) name the person only.
    void setPhoto(tagImageDatas photo, std::string name, std::string number);
    // The row's value, decoded from UTF-8.
    void setPhone(std::string phone);
    void setEmail(QString email);
    // Empty texts and the placeholder.
    void clearInfo();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowPlaceholder();

    // The photo handed to m_imagewidget, which does not own it.
    std::unique_ptr<QImage> m_photo;
};
