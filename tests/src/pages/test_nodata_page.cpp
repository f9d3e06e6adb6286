/*
 * Checks the empty-data page by rendering it and reading pixels back. Flat pictures of known
 * colours are written before the page is built, so a pixel's colour tells which picture, or the
 * bare window, covers that spot. The second test sends a click through a link and looks at the URL
 * it asked to open.
 */
#include "src/Connect/NoneDataWidget.h"

#include "src/common/OutsideLinks.h"
#include "tests/src/pages/PageTestSupport.h"

#include <gtest/gtest.h>

using pagetest::Resources;

namespace {

const QColor kHeader(90, 90, 200);
const QColor kPicture(240, 220, 180);
const QColor kBehind(255, 0, 0);

TEST(NoDataPage, HeaderStretchesAndThePictureStaysCentred)
{
    Resources res;
    res.flat(QStringLiteral("header/header_bg.png"), 50, 28, kHeader);
    res.flat(QStringLiteral("none_date.png"), 100, 40, kPicture);
    NoneDataWidget page;
    // Red occurs in neither picture, so a red pixel proves that nothing was painted there.
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, kBehind);
    page.setPalette(palette);
    EXPECT_EQ(page.label->text(), QStringLiteral("There is no data in you iOS Device!"));
    for (QSize size : {QSize(571, 309), QSize(1000, 500)}) {
        SCOPED_TRACE(size.width());
        page.resize(size);
        page.show();
        // Qt would otherwise leave the layout to a later event, and the geometry read next could
        // still be that of the previous size.
        page.layout()->activate();
        const QRect area = page.m_noneDataWidget->geometry();
        EXPECT_EQ(area.size(), QSize(417, 132));
        // Rounding is allowed for: at width 1000 the 417 wide area has 583 pixels to share, so a
        // left edge at 291 puts its centre at 499, not 500.
        EXPECT_NEAR(area.center().x(), size.width() / 2, 1);

        const QImage shot = page.grab().toImage();
        EXPECT_EQ(shot.pixelColor(0, 3), kBehind);
        for (int x : {0, size.width() / 2, size.width() - 1}) {
            // The header picture is 28 high and starts at row 4, so its last row is 31; rows 3 and
            // 32 must show the window.
            EXPECT_EQ(shot.pixelColor(x, 4), kHeader) << x;
            EXPECT_EQ(shot.pixelColor(x, 31), kHeader) << x;
        }
        EXPECT_EQ(shot.pixelColor(0, 32), kBehind);
        // The picture is stretched over the whole area.
        EXPECT_EQ(shot.pixelColor(area.topLeft() + QPoint(2, 2)), kPicture);
        EXPECT_EQ(shot.pixelColor(area.bottomRight() - QPoint(2, 2)), kPicture);
    }
}

TEST(NoDataPage, LinkOpensTheProductPageOnly)
{
    Resources res;
    NoneDataWidget page;
    page.resize(571, 309);
    page.show();
    pagetest::UrlCatcher catcher;
    ASSERT_TRUE(pagetest::clickLink(page.m_URL, catcher));
    // Fatal on failure, because front() on an empty list is undefined.
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.front(), QUrl(QStringLiteral(RR_FULL_RECOVERY_URL)));
    EXPECT_TRUE(page.m_URL->text().contains(QStringLiteral("go to Phonesalve&gt;&gt;")));
    EXPECT_TRUE(page.isVisible());
}

} // namespace
