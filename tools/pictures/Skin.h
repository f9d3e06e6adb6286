#pragma once
// The program's look: one palette and the drawing helpers that every picture
// is made from, so that buttons, frames and icons share their shapes.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>

namespace pictures {
namespace colour {
const QColor ink(0x1f, 0x29, 0x33);        // main text
const QColor muted(0x61, 0x6e, 0x7c);      // secondary text
const QColor line(0xd5, 0xdb, 0xe3);       // hairlines, tracks
const QColor surface(0xf3, 0xf5, 0xf8);    // light panels
const QColor white(0xff, 0xff, 0xff);
const QColor accent(0x2b, 0x7d, 0xe9);     // buttons, progress, links
const QColor accentSoft(0xdd, 0xeb, 0xfd); // outgoing bubbles, highlights
const QColor navy(0x1c, 0x2a, 0x3a);       // navigation bar, player bar
const QColor navyLight(0x2b, 0x3d, 0x52);
const QColor green(0x2f, 0xa8, 0x6b);
const QColor red(0xe0, 0x47, 0x4c);        // deleted records, errors
const QColor amber(0xf0, 0xa0, 0x2b);
const QColor disabled(0xc3, 0xc9, 0xd1);
const QColor incoming(0xee, 0xf1, 0xf5);   // incoming bubbles
}  // namespace colour

// Frames of a four-frame strip.
enum State { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

// The fill of a control in a state: lighter on hover, darker pressed, grey
// when disabled.
QColor stateColour(const QColor& base, int state);

QFont font(int pixelSize, bool bold = false);

void roundRect(QPainter& p, const QRectF& r, qreal radius, const QColor& fill,
               const QColor& border = QColor());

// Text centred (or as flags say) in a rectangle.
void text(QPainter& p, const QRect& r, const QString& s, int pixelSize, bool bold,
          const QColor& c, int flags = Qt::AlignCenter);

// A filled rounded button face with a caption, coloured by state.
void buttonFace(QPainter& p, const QRect& frame, int state, const QColor& base,
                const QString& caption, int pixelSize = 13);

// Simple line icons drawn into a square.
enum class Glyph {
    Close, Minus, Plus, Square, Home, Menu, Play, Pause, Previous, Next, Speaker,
    SpeakerMute, FullScreen, NormalScreen, Stop, Check, Exclamation, Cross, Question,
    Info, Envelope, Phone, Chat, Person, Bulb, Download, Lock, Grip, TriangleUp,
    Picture, Film, Wave, Restart
};
void glyph(QPainter& p, const QRectF& box, Glyph g, const QColor& c, qreal width = 2.0);

// A round badge with a glyph inside.
void badge(QPainter& p, const QRectF& box, const QColor& fill, Glyph g, const QColor& c = colour::white);

// A small phone outline with a screen.
void phone(QPainter& p, const QRectF& body, const QColor& frame, const QColor& screen);

// The product's mark: a speech bubble with a clock hand turning back.
void productMark(QPainter& p, const QRectF& box);

// A word-wrapped paragraph from the top of r; returns the height it took.
int paragraph(QPainter& p, const QRect& r, const QString& s, int pixelSize, bool bold,
              const QColor& c);

// A four-frame strip: face(p, frameRect, state) for each state.
template <typename Face>
void strip(QPainter& p, const QRect& frame, int state, Face face)
{
    p.save();
    p.setClipRect(frame);
    face(p, frame, state);
    p.restore();
}

}  // namespace pictures
