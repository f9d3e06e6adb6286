// The chat bubble and the bubble column: kinds, the media lookup in flat
// and two-level backups, the extension rule, bubble geometry from the
// font's own measures, the column's layout, its tick signals and the
// bubbles it makes only near the screen.
#include "src/common/QIAnyUtil.h"
#include "src/flow/FlowMedia.h"
#include "src/flow/MediaWidget.h"
#include "src/flow/QFlowViewerWidget.h"
#include "src/flow/QFlowWidget.h"
#include "src/hash/sha1.h"
#include "tests/fixture/BackupFixture.h"
#include "tests/src/flow/FlowTestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <tuple>

using namespace flowtest;

namespace {

const char* const kDate = "01-02-2015 10:20:30";

// The width is kSliceWidth + 1 because the bubble spans both edge columns: from x = 10 to x = 210
// is 201 pixels. Measuring with the widget's own font keeps the expectation valid whatever font
// the machine has.
int DateHeight(const QString& date)
{
    return QFontMetrics(QFlowWidget::BubbleFont())
        .boundingRect(QRect(0, 0, kSliceWidth + 1, 0), Qt::TextWordWrap, date)
        .height();
}

// Wraps at the 132-pixel content width and may break inside a word, unlike the date, which wraps
// between words. The rectangle's zero height does not limit the result, as boundingRect grows
// downwards with the lines.
int TextHeight(const QString& text)
{
    return QFontMetrics(QFlowWidget::BubbleFont())
        .boundingRect(QRect(0, 0, 132, 0), Qt::TextWrapAnywhere, text)
        .height();
}

// A column whose tick slot a test can reach.
struct Column : QFlowViewerWidget {
    using QFlowViewerWidget::OnItemCheckChange;
};

// The backup path is a process-wide static, so only one scope may be alive at a time. The
// destructor body runs before the members are destroyed, which clears the path while the fixture
// still exists.
struct BackupScope {
    explicit BackupScope(fixture::Layout layout,
                         fixture::WhatsAppPlace place = fixture::WhatsAppPlace::AppDomain)
        : backup(layout, place)
    {
        QIAnyUtil::s_BackupPath = QString::fromStdString(backup.folderWithSlash());
    }
    ~BackupScope() { QIAnyUtil::s_BackupPath.clear(); }
    fixture::BackupFixture backup;
};

} // namespace

TEST(FlowKinds, OnlySingleDigitMediaTypesAreMedia)
{
    const struct {
        const char* type;
        // Only the exact one-character strings count. "10" and "13" begin with a media digit, and
        // 'A' and 'q' share their low four bits with '1', so neither a look at the first character
        // nor a mask of it would pass.
        int kind;
    } cases[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"0", 0}, {"", 0}, {"4", 0}, {"9", 0},
                 {"10", 0}, {"13", 0}, {"1a", 0}, {"A", 0}, {"q", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FlowMedia::KindOfType(c.type), c.kind) << c.type;
    EXPECT_EQ(FlowMedia::KindOfType(nullptr), 0);
}

TEST(FlowKinds, ExtensionComesFromTheLastComponentOnly)
{
    const struct {
        const char* path;
        // A dot in a folder name does not count, and neither does a name ending in a dot or an
        // extension with a space or a non-ASCII letter. ".sh" does come through, so a non-empty
        // extension does not mean that the file is of a media type.
        const char* ext;
    } cases[] = {{"Media/Chat/IMG.jpg", ".jpg"},   {"Media/Chat/IMG.JPEG", ".JPEG"},
                 {"Media/Chat/noext", ""},         {"Media.d/file", ""},
                 {"a/b.html/../c", ""},            {"x/launch.desktop", ""},
                 {"x/photo.", ""},                 {"x/a.b c", ""},
                 {"x/clip.mp4", ".mp4"},           {"x/evil.jpg/..", ""},
                 {"x\\y.sh", ".sh"},               {"x/a.j\xc3\xa9g", ""}};
    for (const auto& c : cases) {
        // No backup is given: the extension depends on the path alone, not on finding the file.
        const FlowMedia::MediaRef ref = FlowMedia::LookUpMedia(c.path, QString());
        EXPECT_EQ(ref.extension, c.ext) << c.path;
    }
}

class FlowLookup : public ::testing::TestWithParam<std::tuple<fixture::Layout, fixture::WhatsAppPlace>> {};

// The media of a chat store in the app's own domain lie under that
// domain's library, those of a store in the app-group container under the
// container's "Message/" folder; a backup with both stores reads the first.
TEST_P(FlowLookup, BubbleFindsItsMediaByTheDomainPrefixedHash)
{
    BackupScope scope(std::get<0>(GetParam()), std::get<1>(GetParam()));
    scope.backup.createDatabase(fixture::Database::ChatStore);
    // Both is not AppGroup, so it takes the second branch and expects the hash under the app's own
    // domain.
    const std::string domain = std::get<1>(GetParam()) == fixture::WhatsAppPlace::AppGroup
                                   ? fixture::kAppGroupMediaDomain
                                   : fixture::kWhatsAppMediaDomain;
    const std::string photo = PictureBytes(QSize(40, 20), Qt::blue);
    scope.backup.addMediaFile("Media/Chat/IMG.jpg", photo);
    // Written under the reduced name: the bubble must reduce "//" too.
    scope.backup.addMediaFile("Media/Chat/b.png", photo);

    QFlowWidget found;
    found.SetText("1", "Media/Chat/IMG.jpg", false);
    const std::string hex = sha1_hex(domain + "Media/Chat/IMG.jpg");
    // The text of a media bubble is a slash and the hash in both layouts; the real location, which
    // differs between flat and two-level, shows up only in the cell's path below.
    EXPECT_EQ(found.GetText(), "/" + hex);
    EXPECT_EQ(found.extension(), QStringLiteral(".jpg"));
    EXPECT_FALSE(found.mediaMissing());
    ASSERT_NE(found.mediaCell(), nullptr);
    EXPECT_FALSE(found.mediaCell()->isVisible());
    // The cell the bubble places shows that file.
    found.grab();
    EXPECT_EQ(found.mediaCell()->path().toStdString(), scope.backup.pathOf(hex));

    QFlowWidget doubled;
    // The hash covers the whole path string, so hashing the doubled slash as it stands would name
    // a file that does not exist.
    doubled.SetText("1", "Media//Chat/b.png", false);
    EXPECT_FALSE(doubled.mediaMissing());
    EXPECT_EQ(doubled.GetText(), "/" + sha1_hex(domain + "Media/Chat/b.png"));

    QFlowWidget missing;
    missing.SetText("2", "Media/Chat/gone.mp4", false);
    missing.SetIncoming(true, true);
    EXPECT_TRUE(missing.mediaMissing());
    EXPECT_EQ(missing.mediaCell(), nullptr);
    // A missing file still gets its name: one slash plus the 40 hex digits of a SHA-1.
    EXPECT_EQ(missing.GetText().size(), 41u);
    EXPECT_EQ(missing.contentRect().height(), 28);

    QFlowWidget text;
    // Type "0" makes the same string plain message text, although a file of that path exists in
    // the backup.
    text.SetText("0", "Media/Chat/IMG.jpg", false);
    EXPECT_EQ(text.GetText(), "Media/Chat/IMG.jpg");
    EXPECT_EQ(text.mediaCell(), nullptr);
}

// Two layouts times three places give six runs. The order of the two value lists must match the
// tuple that FlowLookup declares.
INSTANTIATE_TEST_SUITE_P(Layouts, FlowLookup,
                         ::testing::Combine(::testing::Values(fixture::Layout::Flat, fixture::Layout::TwoLevel),
                                            ::testing::Values(fixture::WhatsAppPlace::AppDomain,
                                                              fixture::WhatsAppPlace::AppGroup,
                                                              fixture::WhatsAppPlace::Both)));

// The 36 splits around the content: 11 above the date and 6 below it put the content at 17 + d,
// which leaves 19 under the text.
TEST(FlowBubble, HeightIsDatePlusTextPlus36)
{
    const QString texts[] = {
        QStringLiteral("hi"),
        QStringLiteral("a rather long message that has to wrap over several lines inside the "
                       "bubble because it is much wider than the content"),
        QStringLiteral("Supercalifragilisticexpialidociousandthensomemorewithoutanyspaces"),
        QString::fromUtf8("\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe8\xbf\x99\xe6\x98\xaf\xe4\xb8\x80"
                          "\xe6\x9d\xa1\xe5\xbe\x88\xe9\x95\xbf\xe7\x9a\x84\xe4\xb8\xad\xe6\x96\x87"
                          "\xe6\xb6\x88\xe6\x81\xaf\xe7\x94\xa8\xe6\x9d\xa5\xe6\xb5\x8b\xe8\xaf\x95"),
        QStringLiteral("one\ntwo\nthree"),
        QString()};
    for (const QString& text : texts) {
        for (bool incoming : {true, false}) {
            QFlowWidget bubble;
            bubble.SetText("0", text.toUtf8().constData(), false);
            bubble.SetDateTime(kDate, false);
            // The first two setters pass false and this last one true, and sizes are read only
            // after it.
            bubble.SetIncoming(incoming, true);
            const int d = DateHeight(QLatin1String(kDate));
            const int t = TextHeight(text);
            EXPECT_EQ(bubble.height(), d + t + 36) << text.toStdString();
            EXPECT_EQ(bubble.width(), 341);
            EXPECT_EQ(bubble.contentRect().top(), 11 + d + 6);
            EXPECT_EQ(bubble.contentRect().height(), t);
            const QRect b = bubble.bubbleRect();
            // The widget's columns run from 0 to 340. An incoming bubble covers 10 to 210 and an
            // outgoing one 140 to 340; QRect::right() is the last column inside, so both are 201
            // wide.
            EXPECT_EQ(b.left(), incoming ? 10 : 340 - kSliceWidth);
            EXPECT_EQ(b.right(), incoming ? 10 + kSliceWidth : 340);
            // Measure gets the height without any bubble, so it has to agree to the pixel with a
            // bubble that was really laid out.
            EXPECT_EQ(QFlowWidget::Measure(341, incoming, 0, false, QLatin1String(kDate), text).height,
                      bubble.height());
        }
    }
    // Several lines really are measured, and a long word breaks inside.
    EXPECT_GT(TextHeight(texts[4]), 2 * TextHeight(texts[0]));
    // Guards the checks above, which would also hold if both sides measured everything as a single
    // line.
    EXPECT_GT(TextHeight(texts[2]), TextHeight(texts[0]));
}

TEST(FlowBubble, MediaHeightsAndTheMissingIcon)
{
    BackupScope scope(fixture::Layout::Flat);
    scope.backup.addMediaFile("Media/p.png", PictureBytes(QSize(200, 100), Qt::blue));
    const int d = DateHeight(QLatin1String(kDate));
    const struct {
        const char* type;
        const char* path;
        // A found photo takes 80, giving d + 116 in all, while a missing file of any of the three
        // kinds takes 28, giving d + 64.
        int content;
    } cases[] = {{"1", "Media/p.png", 80}, {"1", "Media/none.jpg", 28}, {"2", "Media/none.mp4", 28},
                 {"3", "Media/none.opus", 28}};
    for (const auto& c : cases) {
        QFlowWidget bubble;
        bubble.SetText(c.type, c.path, false);
        bubble.SetDateTime(kDate, false);
        bubble.SetIncoming(false, true);
        EXPECT_EQ(bubble.height(), d + c.content + 36) << c.path;
    }

    // The icon stands at a fixed place of the widget for each direction.
    for (bool incoming : {true, false}) {
        QFlowWidget missing;
        missing.SetText("1", "Media/none.jpg", false);
        missing.SetDateTime(kDate, false);
        missing.SetIncoming(incoming, true);
        // The icon is 34 x 33 from (x, 23), so its last pixel is (x + 33, 55). For an incoming
        // bubble it covers columns 193 to 226 and reaches past the bubble's right edge at 210; for
        // an outgoing one it covers 120 to 153 and starts left of the bubble's edge at 140.
        const int x = incoming ? 193 : 120;
        EXPECT_EQ(PixelAt(missing, QPoint(x + 17, 23 + 16)), kMissing) << incoming;
        EXPECT_EQ(PixelAt(missing, QPoint(x + 33, 23 + 32)), kMissing) << incoming;
        EXPECT_NE(PixelAt(missing, QPoint(x + 34, 23 + 33)), kMissing) << incoming;
        if (incoming)
            EXPECT_EQ(PixelAt(missing, QPoint(12, 5)), kIncoming);
        else
            EXPECT_EQ(PixelAt(missing, QPoint(338, 5)), kOutgoing);
    }

    // A found photo gets its cell at the first paint, in the content area.
    QFlowWidget found;
    found.SetText("1", "Media/p.png", false);
    found.SetDateTime(kDate, false);
    found.SetIncoming(false, true);
    ASSERT_NE(found.mediaCell(), nullptr);
    found.grab();
    EXPECT_EQ(found.mediaCell()->geometry(), QRect(found.contentRect().topLeft(), QSize(132, 80)));
    EXPECT_EQ(found.mediaCell()->type(), 1);
}

TEST(FlowBubble, BubbleIsDrawnOnlyOnceSizedAndTicksReportOnce)
{
    QFlowWidget bubble;
    bubble.SetText("0", "x", false);
    // Unsized, the bubble would stand at (0, 0) in the outgoing pictures.
    EXPECT_NE(PixelAt(bubble, QPoint(15, 2)), kOutgoing);
    EXPECT_NE(PixelAt(bubble, QPoint(15, 2)), kIncoming);
    // Once sized, the incoming bubble starts at x = 10, so the same point now lies inside it; an
    // outgoing one would start at 140.
    bubble.SetIncoming(true, true);
    EXPECT_EQ(PixelAt(bubble, QPoint(15, 2)), kIncoming);

    QSignalSpy spy(&bubble, &QFlowWidget::checkChange);
    bubble.SetCheck(true);
    // Setting the state it already has must stay silent, so the spy still counts one signal.
    bubble.SetCheck(true);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_EQ(spy.at(0).at(1).value<QFlowWidget*>(), &bubble);
    EXPECT_FALSE(bubble.m_check->isVisible());
}

// QRect::bottom() is the last row inside, so 14 from there leaves 13 empty rows. With a first
// height of 50, the bubble covers rows 14 to 63 and the next starts at 77, which is 14 + 50 + 13;
// that is why an insertion moves the others by height + 13.
TEST(FlowColumn, LayoutStacksBubbles14Apart)
{
    Column column;
    const int first = column.AddItem("0", "short", kDate, true, false, nullptr, -1);
    const int second = column.AddItem("0", "one\ntwo\nthree", kDate, false, false, nullptr, -1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    const QRect a = column.GetItem(0)->geometry();
    const QRect b = column.GetItem(1)->geometry();
    EXPECT_EQ(a.topLeft(), QPoint(0, 14));
    EXPECT_EQ(b.top(), a.bottom() + 14);
    EXPECT_EQ(column.height(), b.bottom() + 14);
    EXPECT_EQ(column.GetItemGeometry(1), b);

    // Inserting at 0 moves the others down by its height + 13.
    const int oldTop = b.top();
    EXPECT_EQ(column.AddItem("0", "new", kDate, true, false, nullptr, 0), 0);
    const int h0 = column.GetItem(0)->height();
    EXPECT_EQ(column.GetItem(2)->y(), oldTop + h0 + 13);
    // Three entries exist, so position 3 equals the count and appends, as -1 does.
    EXPECT_EQ(column.AddItem("0", "end", kDate, true, false, nullptr, 3), 3);

    // Removing the last keeps the height; removing the first re-places.
    const int height = column.height();
    // Here -1 means the last entry, as it means the end in AddItem.
    column.DeleteItem(-1);
    EXPECT_EQ(column.GetItemCount(), 3);
    EXPECT_EQ(column.height(), height);
    column.DeleteItem(0);
    EXPECT_EQ(column.GetItem(0)->y(), 14);
    EXPECT_EQ(column.height(), column.GetItem(1)->geometry().bottom() + 14);

    const int kept = column.height();
    // Clearing keeps the height too, and on the empty column a deletion does nothing and GetItem
    // returns null.
    column.ClearItems();
    EXPECT_EQ(column.GetItemCount(), 0);
    EXPECT_EQ(column.height(), kept);
    column.DeleteItem(0);
    EXPECT_EQ(column.GetItem(0), nullptr);
}

TEST(FlowColumn, TickSignalsCarryThePosition)
{
    Column column;
    for (int i = 0; i < 5; ++i)
        column.AddItem("0", "m", kDate, true, false, nullptr, -1);
    QSignalSpy spy(&column, &QFlowViewerWidget::checkItemChange);
    // The five entries before it hold positions 0 to 4. Adding an entry already ticked reports it
    // once, while adding an unticked one reports nothing.
    EXPECT_EQ(column.AddItem("0", "m", kDate, true, true, nullptr, -1), 5);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 5);
    EXPECT_TRUE(spy.at(0).at(1).toBool());
    column.AddItem("0", "m", kDate, true, false, nullptr, -1);
    EXPECT_EQ(spy.count(), 1);

    // Through an entry without a bubble and through a made bubble alike.
    column.SetItemCheck(3, true);
    column.SetItemCheck(3, true);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 3);
    // Here the tick starts at the bubble and must reach the entry; below, SetItemCheck starts at
    // the entry and must reach the bubble. Either way one change gives one signal, even though the
    // bubble has a signal of its own.
    column.GetItem(2)->SetCheck(true);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(0).toInt(), 2);
    EXPECT_TRUE(column.GetItemCheck(2));
    column.SetItemCheck(2, false);
    ASSERT_EQ(spy.count(), 4);
    EXPECT_FALSE(spy.at(3).at(1).toBool());
    EXPECT_FALSE(column.GetItem(2)->GetCheck());
    // A made bubble shows the tick its entry holds.
    EXPECT_TRUE(column.GetItem(3)->GetCheck());
    // Making the bubble for entry 3 copies a tick that was already reported, so it must not be
    // reported again.
    EXPECT_EQ(spy.count(), 4);
    column.SetItemCheck(99, true);
    EXPECT_EQ(spy.count(), 4);

    QFlowWidget stranger;
    // The slot is called directly with a bubble the column does not hold; the change is still
    // passed on, with -1 as its position.
    column.OnItemCheckChange(true, &stranger);
    ASSERT_EQ(spy.count(), 5);
    EXPECT_EQ(spy.at(4).at(0).toInt(), -1);
}

TEST(FlowColumn, BubblesExistOnlyNearTheScreen)
{
    QScrollArea area;
    area.setWidgetResizable(false);
    area.resize(371, 400);
    auto* column = new QFlowViewerWidget;
    // The scroll area takes ownership of the column, so the test does not delete it.
    area.setWidget(column);
    for (int i = 0; i < 3000; ++i)
        column->AddItem("0", i % 7 ? "short text" : "a longer text\nover\nlines", kDate, i % 2,
                        false, nullptr, -1);
    area.show();
    // Bubbles appear only once events are served after show(), so the test waits for the first
    // one, for at most ten seconds.
    ServeUntil([&] { return column->MadeCount() > 0; });
    EXPECT_GT(column->MadeCount(), 0);
    // A bubble takes at least 36 + 13 = 49 rows, so a 400-pixel view shows fewer than ten; 100
    // leaves room for a margin around the view but not for all 3000.
    EXPECT_LT(column->MadeCount(), 100);
    // The height and the geometry of entry 2999 are right although that entry is far below the
    // view.
    EXPECT_EQ(column->height(), column->GetItemGeometry(2999).bottom() + 14);

    // The jump goes over thousands of entries at once and must not make bubbles for those it
    // passes.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_LT(column->MadeCount(), 100);
    // The last bubble is made and stands where its entry says.
    QFlowWidget* last = nullptr;
    // Searches the children instead of calling GetItem(2999), which makes a bubble on demand and
    // would hide that scrolling had not made one.
    for (QObject* child : column->children()) {
        auto* bubble = qobject_cast<QFlowWidget*>(child);
        if (bubble && bubble->geometry() == column->GetItemGeometry(2999))
            last = bubble;
    }
    EXPECT_NE(last, nullptr);
    // Entry 0 is far above the view by now, and the bubble GetItem hands out for it must still
    // stand at its entry's place.
    EXPECT_EQ(column->GetItem(0)->geometry(), column->GetItemGeometry(0));
}
