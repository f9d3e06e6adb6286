#include "tests/src/views/ViewsTestSupport.h"

#include "src/ContactInfoWidget.h"
#include "src/QContactPagedView.h"
#include "src/common/QCheckHeaderView.h"
#include "src/common/QIAnyUtil.h"
#include "tests/fixture/CraftedMedia.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace viewstest;
using fixture::BackupFixture;
using fixture::Database;

namespace {

QByteArray Png(const QColor& colour, int w = 40, int h = 30)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

tagImageDatas Photo(QByteArray& bytes)
{
    tagImageDatas photo;
    photo.data = bytes.data();
    photo.size = static_cast<unsigned int>(bytes.size());
    return photo;
}

// The colour in the middle of the card's photo area.
QColor PhotoCentre(ContactInfoWidget& card)
{
    const QRect area = card.m_imagewidget->geometry();
    return card.grab().toImage().pixelColor(area.center());
}

QSize Placeholder()
{
    return QImage(QIAnyUtil::getResourcePath() + "/image/Message_PHOTO.png").size();
}

class CardTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
};

} // namespace

TEST_F(CardTest, PhotoPlaceholderAndUndecodableBytes)
{
    ContactInfoWidget card;
    ASSERT_FALSE(Placeholder().isEmpty());
    EXPECT_EQ(card.m_imagewidget->size(), Placeholder());
    EXPECT_EQ(card.m_imagewidget->pos(), QPoint(140, 50));
    const QColor placeholder = PhotoCentre(card);

    QByteArray red = Png(Qt::red);
    card.setPhoto(Photo(red), "Ann Lee", "555");
    EXPECT_EQ(PhotoCentre(card), QColor(Qt::red));
    EXPECT_EQ(card.m_imagewidget->size(), Placeholder());  // the photo is stretched into the area

    // Another person's photo replaces it; nothing is cached by name.
    QByteArray blue = Png(Qt::blue);
    card.setPhoto(Photo(blue), "Ann", "1555");
    EXPECT_EQ(PhotoCentre(card), QColor(Qt::blue));
    card.setPhoto(Photo(red), "Ann1", "555");
    EXPECT_EQ(PhotoCentre(card), QColor(Qt::red));

    // Bytes that are no picture, a truncated picture, no bytes at all: an
    // empty photo area over the card's grey ground.
    QByteArray corrupt("\x89PNG\r\n\x1a\nnot really", 18);
    QByteArray truncated = Png(Qt::green).left(40);
    QByteArray empty;
    for (QByteArray* bytes : {&corrupt, &truncated, &empty}) {
        tagImageDatas photo = Photo(*bytes);
        if (bytes->isEmpty())
            photo.data = corrupt.data(), photo.size = 0;
        card.setPhoto(photo, "Ann", "555");
        EXPECT_EQ(PhotoCentre(card), QColor(233, 233, 233));
    }
    // A picture larger than the card decodes is refused the same way, also
    // a GIF whose first frame is small (or empty) on a huge logical screen,
    // which the reader would decode whole.
    QByteArray huge = Png(Qt::red, ContactInfoWidget::kMaxPhotoSide + 1, 2);
    QByteArray emptyFrame = crafted::GifEmptyFrameOverHugeScreen();
    QByteArray smallFrame = crafted::GifSmallFrameOverHugeScreen();
    for (QByteArray* bytes : {&huge, &emptyFrame, &smallFrame}) {
        card.setPhoto(Photo(*bytes), "Ann", "555");
        EXPECT_EQ(PhotoCentre(card), QColor(233, 233, 233));
    }

    // No bytes: the placeholder again; so after clearInfo.
    card.setPhoto(tagImageDatas(), "Ann", "555");
    EXPECT_EQ(PhotoCentre(card), placeholder);
    card.setPhoto(Photo(red), "Ann", "555");
    card.setPhone("555");
    card.clearInfo();
    EXPECT_EQ(PhotoCentre(card), placeholder);
    EXPECT_EQ(card.m_imagewidget->size(), Placeholder());
    EXPECT_TRUE(card.m_labPhone->text().isEmpty());
    // Nothing was written under the resource folder.
    EXPECT_FALSE(QDir(QIAnyUtil::getResourcePath() + "/dataimage").exists());
}

TEST_F(CardTest, ValuesShowAsPlainText)
{
    ContactInfoWidget card;
    card.setPhone("<b>555</b> <img src=x>");
    card.setEmail(QStringLiteral("<a href='http://x'>a@b</a>\nc@d\n"));
    EXPECT_EQ(card.m_labPhone->textFormat(), Qt::PlainText);
    EXPECT_EQ(card.m_labEmail->textFormat(), Qt::PlainText);
    EXPECT_EQ(card.m_labPhone->text(), "<b>555</b> <img src=x>");
    EXPECT_EQ(card.m_labEmail->text(), "<a href='http://x'>a@b</a>\nc@d\n");
    card.setPhone("\xe5\xbc\xa0\xe4\xb8\x89");  // UTF-8
    EXPECT_EQ(card.m_labPhone->text(), QString::fromUtf8("\xe5\xbc\xa0\xe4\xb8\x89"));
}

// A click on a row fills the card from the row: its number, the person's
// e-mail addresses (or "none") and photo; activating a row changes nothing.
TEST_F(CardTest, ClickingARowFillsTheCard)
{
    BackupFixture backup;
    const int64_t ann = backup.addPerson(std::string("Ann"), std::string("Lee"));
    backup.addValue(ann, std::string("5551001"));
    backup.addValue(ann, std::string("ann@example.org"), std::string("1"), 4);
    backup.addValue(ann, std::string("5551002"));
    const QByteArray red = Png(Qt::red);
    backup.addPhoto(ann, std::string(red.constData(), static_cast<size_t>(red.size())));
    const int64_t bob = backup.addPerson(std::string("Bob"), std::string("Ray"));
    backup.addValue(bob, std::string("5552001"));
    const int64_t cy = backup.addPerson(std::string("Cy"), std::string("Day"));
    backup.addValue(cy, std::string("cy@example.org"), std::string("1"), 4);
    backup.close();

    QContactPagedView page;
    page.resize(900, 500);
    page.show();
    EXPECT_EQ(page.getItemCounts(), 0);
    page.Reset(backup.pathOf(Database::AddressBook).c_str());
    page.setImageSqlite(backup.pathOf(Database::AddressBookImages));
    page.Refresh();
    EXPECT_EQ(page.getItemCounts(), 0);  // during the scan
    ASSERT_TRUE(ServeUntil([&] { return !page.IsScanning(); }));
    ASSERT_EQ(page.getItemCounts(), 3);
    ContactInfoWidget* card = page.contactInfo();

    auto click = [&](int row) {
        const QRect cell = page.m_table->visualRect(page.m_table->model()->index(row, 1));
        QTest::mouseClick(page.m_table->viewport(), Qt::LeftButton, {}, cell.center());
    };
    click(0);
    EXPECT_EQ(card->m_labPhone->text(), "5551002");
    EXPECT_EQ(card->m_labEmail->text(), "ann@example.org\n");
    EXPECT_EQ(PhotoCentre(*card), QColor(Qt::red));
    click(1);
    EXPECT_EQ(card->m_labPhone->text(), "5552001");
    EXPECT_EQ(card->m_labEmail->text(), "none");
    EXPECT_EQ(card->m_imagewidget->size(), Placeholder());
    click(2);
    EXPECT_EQ(card->m_labPhone->text(), "cy@example.org");
    EXPECT_EQ(card->m_labEmail->text(), "none");

    // Activating another row without a click leaves the card.
    emit page.m_table->activated(page.m_table->model()->index(0, 0));
    EXPECT_EQ(card->m_labPhone->text(), "cy@example.org");
    page.clearInfowidget();
    EXPECT_TRUE(card->m_labPhone->text().isEmpty());
    EXPECT_TRUE(card->m_labEmail->text().isEmpty());
}

// On the contacts page a row stands for every record merged into it:
// ticking each visible row ticks every record, so the box ends checked and
// an export holds each number.
TEST_F(CardTest, TickingEveryRowTicksEveryRecord)
{
    BackupFixture backup;
    const int64_t ann = backup.addPerson(std::string("Ann"), std::string("Lee"));
    backup.addValue(ann, std::string("5551001"));
    backup.addValue(ann, std::string("5551002"));
    const int64_t bob = backup.addPerson(std::string("Bob"), std::string("Ray"));
    backup.addValue(bob, std::string("5552001"));
    backup.close();
    QContactPagedView page;
    page.Reset(backup.pathOf(Database::AddressBook).c_str());
    page.Refresh();
    ASSERT_TRUE(ServeUntil([&] { return !page.IsScanning(); }));
    ASSERT_EQ(page.getItemCounts(), 2);
    QAbstractItemModel* model = page.m_table->model();
    QCheckBox* box = page.header()->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);

    model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    {
        // The export of the two ticked rows holds all three numbers.
        QTemporaryDir dir;
        const QString file = dir.filePath("contacts.txt");
        UrlRecorder urls;
        QBasePagedView::SetSaveNameSource(
            [&](const QBasePagedView::SaveRequest&, QString*) { return file; });
        page.Recovery();
        QBasePagedView::SetSaveNameSource({});
        const std::string text = ReadFile(file.toStdString());
        for (const char* number : {"5551001", "5551002", "5552001"})
            EXPECT_NE(text.find(number), std::string::npos) << number;
        EXPECT_EQ(urls.m_urls.size(), 1);
    }
    model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);  // unticks Ann
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    box->click();  // from partial: all
    EXPECT_EQ(box->checkState(), Qt::Checked);
    box->click();  // and none
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    EXPECT_EQ(model->data(model->index(0, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
}
