/*
 * Provides the drawing vocabulary of the pictures: state colours, text, rounded boxes, button
 * faces, line icons and a few composed marks. The larger pieces build on the smaller ones:
 * buttonFace() on roundRect() and text(), badge() and productMark() on glyph(). Icons are given in
 * fractions of their box, so one shape serves any size, while stroke widths are in painter units
 * and chosen by the caller. Functions that change the painter's settings save and restore them, so
 * calls can follow one another in any order and what is drawn later simply lies on top.
 */
#include "Skin.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace pictures {

// Hover multiplies the colour's brightness by 1.12 and Pressed divides it by 1.2; Disabled drops
// the base for one common colour. An unknown state number gives the base itself.
QColor stateColour(const QColor& base, int state)
{
    switch (state) {
    case Hover: return base.lighter(112);
    case Pressed: return base.darker(120);
    case Disabled: return colour::disabled;
    default: return base;
    }
}

// The size is in pixels, not points, so it does not vary with the screen's resolution. Where the
// named family is not installed Qt substitutes another, and text widths and line breaks may then
// differ.
QFont font(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// An invalid colour, such as a default QColor(), means "leave out": no fill, no border, or
// neither.
void roundRect(QPainter& p, const QRectF& r, qreal radius, const QColor& fill, const QColor& border)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill.isValid() ? QBrush(fill) : Qt::NoBrush);
    if (border.isValid()) {
        p.setPen(QPen(border, 1));
        // A 1-pixel pen is centred on its path, so the path moves in by half a pixel. For a box
        // from 0 to 10 it runs from 0.5 to 9.5, and the border fills whole pixels inside the box
        // instead of blurring over two.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    } else {
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(r, radius, radius);
    }
    p.restore();
}

void text(QPainter& p, const QRect& r, const QString& s, int pixelSize, bool bold, const QColor& c,
          int flags)
{
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font(pixelSize, bold));
    p.setPen(c);
    p.drawText(r, flags, s);
    p.restore();
}

// Draws wrapped text from the top of `r` and returns the height it took, so a caller can place the
// next block below. The height of `r` is ignored: text is measured in a box 100000 high, then
// drawn with the same font, width and flags so that the lines break in the same places.
int paragraph(QPainter& p, const QRect& r, const QString& s, int pixelSize, bool bold, const QColor& c)
{
    const QFont f = font(pixelSize, bold);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    const QRect used = QFontMetrics(f).boundingRect(QRect(r.x(), r.y(), r.width(), 100000), flags, s);
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRect(r.x(), r.y(), r.width(), used.height()), flags, s);
    p.restore();
    return used.height();
}

void buttonFace(QPainter& p, const QRect& frame, int state, const QColor& base, const QString& caption,
                int pixelSize)
{
    const QRectF face = QRectF(frame).adjusted(1, 1, -1, -1);
    // The radius is at most half the face's height: a frame 26 high has a face of 24 and keeps 6,
    // while one 10 high has a face of 8 and gets 4.
    const qreal radius = std::min<qreal>(6, face.height() / 2);
    roundRect(p, face, radius, stateColour(base, state));
    // Pressed shifts the caption down one pixel while the face stays put, which gives the
    // impression of a push.
    text(p, frame.translated(0, state == Pressed ? 1 : 0), caption, pixelSize, true,
         state == Disabled ? colour::white.darker(104) : colour::white);
}

namespace {

QPen linePen(const QColor& c, qreal w)
{
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Maps fractions of the box to painter coordinates: with left 10 and width 20, fx = 0.25 gives x =
// 15. Fractions outside 0..1 are allowed and land outside the box.
QPointF at(const QRectF& b, qreal fx, qreal fy)
{
    return {b.left() + fx * b.width(), b.top() + fy * b.height()};
}

// Uses the painter's current pen and brush, so the caller decides between an outline and a solid
// shape.
void triangle(QPainter& p, const QRectF& b, qreal x0, qreal y0, qreal x1, qreal y1, qreal x2, qreal y2)
{
    QPolygonF poly;
    poly << at(b, x0, y0) << at(b, x1, y1) << at(b, x2, y2);
    p.drawPolygon(poly);
}

}  // namespace

// Starts with a round pen of width `w` and no brush, so shapes are outlines unless a case changes
// that. Such changes last until restore() at the end, so within a case the outlined parts come
// before the filled ones. A value without a case draws nothing.
void glyph(QPainter& p, const QRectF& box, Glyph g, const QColor& c, qreal w)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(linePen(c, w));
    p.setBrush(Qt::NoBrush);
    const QRectF b = box;
    auto seg = [&](qreal x0, qreal y0, qreal x1, qreal y1) { p.drawLine(at(b, x0, y0), at(b, x1, y1)); };
    auto solid = [&]() { p.setPen(Qt::NoPen); p.setBrush(c); };
    // The pen stays on, so it adds half its width to the radius: w = 2 gives 1.2 + 1 = 2.2. The
    // brush stays set afterwards, which is why the dot comes last in its cases.
    auto dot = [&](qreal fx, qreal fy) {
        p.setBrush(c);
        p.drawEllipse(at(b, fx, fy), w * 0.6, w * 0.6);
    };
    switch (g) {
    case Glyph::Close:
    case Glyph::Cross:
        seg(0.25, 0.25, 0.75, 0.75);
        seg(0.75, 0.25, 0.25, 0.75);
        break;
    case Glyph::Minus: seg(0.22, 0.5, 0.78, 0.5); break;
    case Glyph::Plus:
        seg(0.22, 0.5, 0.78, 0.5);
        seg(0.5, 0.22, 0.5, 0.78);
        break;
    case Glyph::Square: p.drawRect(QRectF(at(b, 0.25, 0.27), at(b, 0.75, 0.73))); break;
    case Glyph::Home: {
        QPolygonF roof;
        roof << at(b, 0.18, 0.5) << at(b, 0.5, 0.2) << at(b, 0.82, 0.5);
        p.drawPolyline(roof);
        p.drawRect(QRectF(at(b, 0.3, 0.46), at(b, 0.7, 0.8)));
        break;
    }
    case Glyph::Menu:
        seg(0.25, 0.32, 0.75, 0.32);
        seg(0.25, 0.5, 0.75, 0.5);
        seg(0.25, 0.68, 0.75, 0.68);
        break;
    case Glyph::Play: solid(); triangle(p, b, 0.3, 0.2, 0.3, 0.8, 0.8, 0.5); break;
    case Glyph::Pause:
        solid();
        p.drawRoundedRect(QRectF(at(b, 0.28, 0.22), at(b, 0.43, 0.78)), 1, 1);
        p.drawRoundedRect(QRectF(at(b, 0.57, 0.22), at(b, 0.72, 0.78)), 1, 1);
        break;
    case Glyph::Previous:
        solid();
        triangle(p, b, 0.5, 0.25, 0.5, 0.75, 0.18, 0.5);
        triangle(p, b, 0.82, 0.25, 0.82, 0.75, 0.5, 0.5);
        break;
    case Glyph::Next:
        solid();
        triangle(p, b, 0.5, 0.25, 0.5, 0.75, 0.82, 0.5);
        triangle(p, b, 0.18, 0.25, 0.18, 0.75, 0.5, 0.5);
        break;
    case Glyph::Speaker:
    case Glyph::SpeakerMute: {
        QPolygonF s;
        s << at(b, 0.15, 0.38) << at(b, 0.32, 0.38) << at(b, 0.52, 0.2) << at(b, 0.52, 0.8)
          << at(b, 0.32, 0.62) << at(b, 0.15, 0.62);
        p.setBrush(c);
        p.drawPolygon(s);
        p.setBrush(Qt::NoBrush);
        if (g == Glyph::Speaker) {
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
            // this runs from -50 to +50 degrees and opens to the right.
            p.drawArc(QRectF(at(b, 0.45, 0.33), at(b, 0.72, 0.67)), -50 * 16, 100 * 16);
            p.drawArc(QRectF(at(b, 0.45, 0.2), at(b, 0.88, 0.8)), -50 * 16, 100 * 16);
        } else {
            seg(0.64, 0.38, 0.86, 0.62);
            seg(0.86, 0.38, 0.64, 0.62);
        }
        break;
    }
    case Glyph::FullScreen:
    case Glyph::NormalScreen:
        // Four corner brackets: pointing out for full screen, in for normal.
        for (int corner = 0; corner < 4; ++corner) {
            // Bit 0 of `corner` picks right over left and bit 1 bottom over top; sx and sy point
            // towards the middle. For corner 0, full screen draws (0.4, 0.2) to (0.2, 0.2) to
            // (0.2, 0.4), with the bend outside. Normal draws (0.2, 0.4) to (0.4, 0.4) to (0.4,
            // 0.2), with the bend inside.
            const qreal sx = corner % 2 ? -1 : 1, sy = corner / 2 ? -1 : 1;
            const qreal cx = corner % 2 ? 0.8 : 0.2, cy = corner / 2 ? 0.8 : 0.2;
            const qreal ox = g == Glyph::FullScreen ? cx : cx + 0.2 * sx;
            const qreal oy = g == Glyph::FullScreen ? cy : cy + 0.2 * sy;
            const qreal dx = g == Glyph::FullScreen ? 0.2 * sx : -0.2 * sx;
            const qreal dy = g == Glyph::FullScreen ? 0.2 * sy : -0.2 * sy;
            seg(ox + dx, oy, ox, oy);
            seg(ox, oy, ox, oy + dy);
        }
        break;
    case Glyph::Stop: solid(); p.drawRoundedRect(QRectF(at(b, 0.28, 0.28), at(b, 0.72, 0.72)), 1.5, 1.5); break;
    case Glyph::Check: {
        QPolygonF t;
        t << at(b, 0.24, 0.52) << at(b, 0.43, 0.7) << at(b, 0.77, 0.32);
        p.drawPolyline(t);
        break;
    }
    case Glyph::Exclamation:
        seg(0.5, 0.24, 0.5, 0.58);
        dot(0.5, 0.75);
        break;
    case Glyph::Question: {
        QPainterPath q;
        q.moveTo(at(b, 0.35, 0.36));
        q.cubicTo(at(b, 0.35, 0.16), at(b, 0.67, 0.16), at(b, 0.66, 0.36));
        q.cubicTo(at(b, 0.65, 0.5), at(b, 0.5, 0.48), at(b, 0.5, 0.6));
        p.drawPath(q);
        dot(0.5, 0.77);
        break;
    }
    case Glyph::Info:
        seg(0.5, 0.44, 0.5, 0.76);
        dot(0.5, 0.27);
        break;
    case Glyph::Envelope: {
        p.drawRect(QRectF(at(b, 0.12, 0.22), at(b, 0.88, 0.78)));
        QPolygonF v;
        v << at(b, 0.12, 0.24) << at(b, 0.5, 0.55) << at(b, 0.88, 0.24);
        p.drawPolyline(v);
        break;
    }
    case Glyph::Phone:
        p.drawRoundedRect(QRectF(at(b, 0.3, 0.12), at(b, 0.7, 0.88)), b.width() * 0.06, b.width() * 0.06);
        seg(0.45, 0.78, 0.55, 0.78);
        break;
    case Glyph::Chat: {
        QPainterPath path;
        path.addRoundedRect(QRectF(at(b, 0.14, 0.2), at(b, 0.86, 0.68)), b.width() * 0.12, b.width() * 0.12);
        p.drawPath(path);
        QPolygonF tail;
        tail << at(b, 0.3, 0.67) << at(b, 0.26, 0.84) << at(b, 0.46, 0.67);
        p.drawPolyline(tail);
        break;
    }
    case Glyph::Person:
        p.drawEllipse(QRectF(at(b, 0.36, 0.16), at(b, 0.64, 0.44)));
        // The ellipse reaches down to 1.1, but just its upper half is drawn, ending at 0.81 and so
        // within the box.
        p.drawArc(QRectF(at(b, 0.2, 0.52), at(b, 0.8, 1.1)), 0, 180 * 16);
        break;
    case Glyph::Bulb:
        p.drawEllipse(QRectF(at(b, 0.3, 0.14), at(b, 0.7, 0.56)));
        seg(0.42, 0.64, 0.58, 0.64);
        seg(0.44, 0.76, 0.56, 0.76);
        seg(0.42, 0.55, 0.42, 0.64);
        seg(0.58, 0.55, 0.58, 0.64);
        break;
    case Glyph::Download: {
        seg(0.5, 0.18, 0.5, 0.62);
        QPolygonF head;
        head << at(b, 0.3, 0.44) << at(b, 0.5, 0.64) << at(b, 0.7, 0.44);
        p.drawPolyline(head);
        seg(0.22, 0.8, 0.78, 0.8);
        break;
    }
    case Glyph::Lock:
        p.drawArc(QRectF(at(b, 0.32, 0.16), at(b, 0.68, 0.56)), 0, 180 * 16);
        seg(0.32, 0.36, 0.32, 0.46);
        seg(0.68, 0.36, 0.68, 0.46);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(at(b, 0.24, 0.46), at(b, 0.76, 0.84)), 2, 2);
        break;
    case Glyph::Grip:
        seg(0.85, 0.35, 0.35, 0.85);
        seg(0.85, 0.6, 0.6, 0.85);
        break;
    case Glyph::TriangleUp: solid(); triangle(p, b, 0.0, 1.0, 1.0, 1.0, 0.5, 0.0); break;
    case Glyph::Picture: {
        p.drawRoundedRect(QRectF(at(b, 0.12, 0.2), at(b, 0.88, 0.8)), 2, 2);
        QPolygonF hill;
        hill << at(b, 0.18, 0.74) << at(b, 0.4, 0.48) << at(b, 0.56, 0.64) << at(b, 0.66, 0.55)
             << at(b, 0.82, 0.74);
        p.drawPolyline(hill);
        p.drawEllipse(at(b, 0.66, 0.36), b.width() * 0.05, b.width() * 0.05);
        break;
    }
    case Glyph::Film:
        p.drawRoundedRect(QRectF(at(b, 0.12, 0.24), at(b, 0.66, 0.76)), 2, 2);
        triangle(p, b, 0.66, 0.5, 0.88, 0.3, 0.88, 0.7);
        break;
    case Glyph::Wave:
        for (int i = 0; i < 3; ++i) {
            const qreal f = 0.2 + 0.22 * i;
            p.drawArc(QRectF(at(b, 0.5 - f, 0.5 - f), at(b, 0.5 + f, 0.5 + f)), -45 * 16, 90 * 16);
        }
        break;
    case Glyph::Restart: {
        // The arc starts at 60 degrees and sweeps 300, leaving a gap at the upper right. The
        // arrowhead sits on its 60-degree end, and the pen is switched off after the arc so the
        // head is a plain fill.
        p.drawArc(QRectF(at(b, 0.22, 0.22), at(b, 0.78, 0.78)), 60 * 16, 300 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        triangle(p, b, 0.56, 0.1, 0.76, 0.28, 0.52, 0.36);
        break;
    }
    }
    p.restore();
}

void badge(QPainter& p, const QRectF& box, const QColor& fill, Glyph g, const QColor& c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(box);
    p.restore();
    // Inset and stroke follow the width: 32 gives an inset of 4.48 and a stroke of 2.9, while 16
    // would give 1.45 and is raised to 1.5 so the icon stays readable.
    const qreal inset = box.width() * 0.14;
    glyph(p, box.adjusted(inset, inset, -inset, -inset), g, c, std::max<qreal>(1.5, box.width() / 11));
}

// Proportions come from the body: 100 x 200 gets a screen of 86 x 156 and, in the middle of the
// 24-high lower edge, a round button 12 across in the screen's colour.
void phone(QPainter& p, const QRectF& body, const QColor& frame, const QColor& screen)
{
    const qreal r = body.width() * 0.16;
    roundRect(p, body, r, frame);
    const qreal side = body.width() * 0.07;
    roundRect(p, body.adjusted(side, body.height() * 0.1, -side, -body.height() * 0.12), 2, screen);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(screen);
    const qreal d = body.width() * 0.12;
    p.drawEllipse(QPointF(body.center().x(), body.bottom() - body.height() * 0.06), d / 2, d / 2);
    p.restore();
}

void productMark(QPainter& p, const QRectF& box)
{
    roundRect(p, box, box.width() * 0.22, colour::accent);
    const QRectF inner = box.adjusted(box.width() * 0.14, box.height() * 0.14, -box.width() * 0.14,
                                      -box.height() * 0.14);
    glyph(p, inner, Glyph::Chat, colour::white, std::max<qreal>(1.5, box.width() / 16));
    // The dial is not drawn itself; it is the square that places two clock hands inside the chat
    // bubble. One hand goes up the full radius, the other left for 0.3 of the dial's width, so it
    // is the shorter.
    const QRectF dial = QRectF(inner.center() - QPointF(inner.width() * 0.16, inner.height() * 0.2),
                               QSizeF(inner.width() * 0.32, inner.width() * 0.32));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour::white, std::max<qreal>(1.0, box.width() / 24), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(dial.center(), QPointF(dial.center().x(), dial.top()));
    p.drawLine(dial.center(), QPointF(dial.left() + dial.width() * 0.2, dial.center().y()));
    p.restore();
}

}  // namespace pictures
