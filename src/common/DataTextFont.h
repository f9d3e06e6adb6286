#pragma once
// The font of the texts that come from a backup: chat bubbles, the rows of
// the result tables and the contact card. Those texts hold emoji, which are
// to be drawn in colour.
//
// Qt 5 takes each character's glyph from the first family of the font that
// has one, before any fallback, and DejaVu Sans, the usual sans face of a
// Linux desktop, has monochrome glyphs for most emoji (U+1F600, U+1F60A and
// U+2764 among them). So the text face is Liberation Sans, which has none of
// them, followed by the colour face "Noto Color Emoji" and a CJK face,
// "WenQuanYi Micro Hei"; characters none of them has still go through Qt's
// fallback. Liberation Sans keeps its own glyphs for the few symbols it has
// that are also emoji (the card suits, U+263A, U+2640, U+2642, U+2194,
// U+203C, U+00A9, U+2122).
//
// A family that is not installed is left out. Without the text face the
// font stays as the caller's: with the colour face first, digits and "#"
// would come from it.
//
// Known limit of Qt 5.15: a sequence joined by U+200D is drawn as one emoji
// only while all of its characters come from the colour face. Qt takes a
// U+FE0F inside it from a later fallback face and a character after U+200D
// from the first face that has it, so the burning heart (U+2764 U+FE0F
// U+200D U+1F525), the rainbow flag and the man running (U+1F3C3 U+200D
// U+2642 U+FE0F) show their parts side by side.
//
// GUI thread; the application object must exist.
#include <QFont>
#include <QStringList>

namespace DataTextFont {

// The families of the data-text font in their order, of those installed;
// empty when the text face is not installed. Looked up once.
QStringList Families();

// `base` with the data-text families (its family and families set, so a
// font resolved against it takes them); size, weight and the rest stay
// base's. `base` unchanged when Families() is empty.
QFont Of(const QFont& base = QFont());

} // namespace DataTextFont
