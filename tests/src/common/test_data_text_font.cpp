// The data-text font with the installed faces: emoji from the colour face,
// whether or not DejaVu Sans has a grey glyph of them; Latin text and
// digits from the text face; CJK text from the CJK face, never as boxes;
// the caller's size kept, also where a table resolves the font against its
// own.
#include "src/common/DataTextFont.h"
#include "tests/src/common/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <memory>
#include <string>

namespace {

// `text` laid out on one line in `font`.
std::unique_ptr<QTextLayout> LaidOut(const QString& text, const QFont& font)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    layout->beginLayout();
    layout->createLine();
    layout->endLayout();
    return layout;
}

// The face a glyph run comes from: a run of the font's first face names
// the font's whole family list.
std::string FaceOf(const QGlyphRun& run)
{
    return run.rawFont().familyName().split(QLatin1Char(',')).front().toStdString();
}

struct FaceCase {
    const char* text; // UTF-8
    const char* face; // the family of the run that draws the first character
};

class DataTextFace : public ::testing::TestWithParam<FaceCase> {};

TEST_P(DataTextFace, FirstCharacterComesFromItsFace)
{
    const FaceCase c = GetParam();
    QFont font = DataTextFont::Of();
    font.setPixelSize(13);
    const QList<QGlyphRun> first = LaidOut(QString::fromUtf8(c.text), font)->glyphRuns(0, 1);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(FaceOf(first.front()), c.face);
}

INSTANTIATE_TEST_SUITE_P(Table, DataTextFace, ::testing::Values(
    FaceCase{"\xf0\x9f\x98\x80", "Noto Color Emoji"},          // DejaVu Sans has a grey one
    FaceCase{"\xf0\x9f\x98\x8a", "Noto Color Emoji"},          // likewise
    FaceCase{"\xe2\x9d\xa4\xef\xb8\x8f", "Noto Color Emoji"},  // likewise, with its selector
    FaceCase{"\xf0\x9f\x8e\x89", "Noto Color Emoji"},          // DejaVu Sans has none
    FaceCase{"Abc", "Liberation Sans"},
    FaceCase{"123", "Liberation Sans"},
    FaceCase{"#1", "Liberation Sans"},
    FaceCase{"\xe5\xae\x8b\xe4\xbd\x93", "WenQuanYi Micro Hei"}));

TEST(DataTextFont, FamiliesInTheirOrder)
{
    EXPECT_EQ(DataTextFont::Families().join(QLatin1Char('|')).toStdString(),
              "Liberation Sans|Noto Color Emoji|WenQuanYi Micro Hei");
}

TEST(DataTextFont, CjkTextHasGlyphsOfItsOwn)
{
    const QString text = QString::fromUtf8("\xe5\xae\x8b\xe4\xbd\x93 \xe9\x99\x88\xe4\xbc\x9f");
    const QList<QGlyphRun> runs = LaidOut(text, DataTextFont::Of())->glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        bool drawn = false;
        for (const QGlyphRun& run : runs)
            drawn = drawn || run.rawFont().supportsCharacter(c);
        EXPECT_TRUE(drawn) << c.unicode();
    }
}

TEST(DataTextFont, KeepsTheSizeOfTheBaseAndOfTheTable)
{
    QFont base;
    base.setPixelSize(17);
    base.setBold(true);
    const QFont font = DataTextFont::Of(base);
    EXPECT_EQ(font.pixelSize(), 17);
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(font.families(), DataTextFont::Families());

    // A table resolves a row's font against its own: the size stays the
    // table's, the families are the data text's.
    QFont table(QStringLiteral("DejaVu Sans"));
    table.setPointSize(21);
    const QFont row = DataTextFont::Of().resolve(table);
    EXPECT_EQ(row.pointSize(), 21);
    EXPECT_EQ(row.families(), DataTextFont::Families());
    EXPECT_EQ(QFontInfo(row).family().toStdString(), "Liberation Sans");
}

} // namespace
