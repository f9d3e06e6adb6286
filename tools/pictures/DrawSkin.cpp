// Buttons, bands, the chat bubble pieces and the media cell pictures.
#include "Drawings.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace pictures {

// Only Hover and Pressed paint a face; in the other states the glyph stands alone on whatever was
// painted before.
void titleButton(QPainter& p, const QRect& r, int s, Glyph g, bool danger)
{
    const QRectF box = QRectF(r).adjusted(1, 1, -1, -1);
    if (s == Hover || s == Pressed) {
        const QColor base = danger ? colour::red : colour::navyLight;
        roundRect(p, box, 4, s == Pressed ? base.darker(125) : base);
    }
    const QColor c = s == Disabled ? colour::muted : colour::white;
    glyph(p, box.adjusted(2, 2, -2, -2), g, c, 1.6);
}

void lightGlyphButton(QPainter& p, const QRect& r, int s, Glyph g, const QColor& c)
{
    const QRectF box = QRectF(r).adjusted(1, 1, -1, -1);
    if (s == Hover)
        roundRect(p, box, 4, colour::accentSoft);
    else if (s == Pressed)
        roundRect(p, box, 4, colour::accentSoft.darker(110));
    glyph(p, box.adjusted(1, 1, -1, -1), g, s == Disabled ? colour::disabled : c, 1.6);
}

// The state shows in the glyph's colour alone, and the glyph keeps the given size however large r
// is.
void playerButton(QPainter& p, const QRect& r, int s, Glyph g, qreal glyphSize)
{
    QColor c = colour::white;
    if (s == Hover)
        c = colour::accentSoft;
    else if (s == Pressed)
        c = colour::accent;
    else if (s == Disabled)
        c = colour::muted;
    // center() gives a whole pixel, so half a pixel is added to reach its middle: for left 0 and
    // width 15 it yields 7, and 7.5 is the true centre.
    const QRectF box(r.center().x() + 0.5 - glyphSize / 2, r.center().y() + 0.5 - glyphSize / 2, glyphSize,
                     glyphSize);
    glyph(p, box, g, c, 1.8);
}

void roundPlayButton(QPainter& p, const QRect& r, int s, Glyph g, const QColor& base)
{
    const qreal d = std::min(r.width(), r.height()) - 2;
    const QRectF circle(r.center().x() + 0.5 - d / 2, r.center().y() + 0.5 - d / 2, d, d);
    badge(p, circle, stateColour(base, s), g);
}

void sliderHandle(QPainter& p, const QRect& r, int s)
{
    const QColor fill = s == Disabled ? colour::disabled : s == Pressed ? colour::accent : colour::white;
    const qreal d = std::min(r.width(), r.height()) - 1;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(s == Hover ? QPen(colour::accent, 1.5) : Qt::NoPen);
    p.setBrush(fill);
    // Half of the 1.5 wide hover pen falls outside the outline, so the circle is drawn in by 0.75
    // to keep the stroke within d. The inset applies in every state, so the fill keeps its size on
    // hover.
    p.drawEllipse(QRectF(r.center().x() + 0.5 - d / 2, r.center().y() + 0.5 - d / 2, d, d).adjusted(0.75, 0.75, -0.75, -0.75));
    p.restore();
}

void navButton(QPainter& p, const QRect& r, int s, Glyph g, const QString& caption)
{
    // The disabled frame is the look of the page shown: a light tab.
    const QRectF face = QRectF(r).adjusted(4, 4, -4, -4);
    QColor fg = colour::white;
    if (s == Hover)
        roundRect(p, face, 8, colour::navyLight);
    else if (s == Pressed)
        roundRect(p, face, 8, colour::navyLight.darker(125));
    else if (s == Disabled) {
        roundRect(p, face, 8, colour::white);
        fg = colour::accent;
    }
    const int iconSize = r.height() / 2 - 4;
    const QRectF icon(r.left() + 14, r.center().y() + 0.5 - iconSize / 2.0, iconSize, iconSize);
    glyph(p, icon, g, fg, 2.0);
    // The caption starts 8 pixels right of the icon; taking 14 off the width leaves a gap of 6
    // before r.right().
    text(p, QRect(int(icon.right()) + 8, r.top(), r.right() - int(icon.right()) - 14, r.height()), caption, 15,
         true, fg, Qt::AlignLeft | Qt::AlignVCenter);
}

void verticalBand(QPainter& p, const QRect& r, const QColor& top, const QColor& bottom, const QColor& topLine,
                  const QColor& bottomLine)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
    // An invalid colour, the default argument, means no line. The lines go over the gradient, so
    // they replace its first and last row and add no height.
    if (topLine.isValid())
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLine);
    if (bottomLine.isValid())
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomLine);
}

void track(QPainter& p, const QRect& r, const QColor& c)
{
    roundRect(p, r, r.height() / 2.0, c);
}

void bubblePiece(QPainter& p, const QRect& r, bool incoming, int part)
{
    // The whole bubble is drawn at its smallest height and cut into three
    // slices; the centre slice lies below the top corners and above the
    // bottom ones, so stretching it keeps the shape.
    const int topH = 16, centreH = 8;
    // First row of the slice: 0, 16 or 24. The slices thus have 16, 8 and the remaining 20 of the
    // 44 rows; r's height is not read, so the frames need these heights for the pieces to meet.
    const int offset = part == 0 ? 0 : part == 1 ? topH : topH + centreH;
    const int fullH = 44;
    const int w = r.width();
    p.save();
    // Moves the whole bubble up until the wanted slice starts at r.top(). No clip is set here, so
    // cutting off the other rows is left to the painter's surface or clip.
    p.translate(r.left(), r.top() - offset);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal tail = 8;
    // Half-pixel edges put the one-pixel pen on pixel centres, which keeps the straight sides
    // sharp.
    QRectF body = incoming ? QRectF(tail, 0.5, w - tail - 0.5, fullH - 1) : QRectF(0.5, 0.5, w - tail - 0.5, fullH - 1);
    QPainterPath path;
    path.addRoundedRect(body, 10, 10);
    QPainterPath t;
    if (incoming) {
        // The tail ends at row 15, above the cut at 16, so it lies wholly in the top slice and is
        // not stretched. Its base is one pixel past the body's edge to make the shapes overlap.
        t.moveTo(tail + 1, 5);
        t.lineTo(0.5, 2);
        t.quadTo(tail - 2, 10, tail + 1, 15);
    } else {
        t.moveTo(w - tail - 1, 5);
        t.lineTo(w - 0.5, 2);
        t.quadTo(w - tail + 2, 10, w - tail - 1, 15);
    }
    t.closeSubpath();
    // Joined into one outline; otherwise the pen would draw the body's edge across the tail's
    // base.
    path = path.united(t);
    p.setPen(incoming ? QPen(colour::line, 1) : QPen(colour::accentSoft.darker(108), 1));
    p.setBrush(incoming ? colour::incoming : colour::accentSoft);
    p.drawPath(path);
    p.restore();
}

void photoPlaceholder(QPainter& p, const QRect& r)
{
    roundRect(p, r, 4, colour::surface, colour::line);
    const int s = std::min(r.width(), r.height()) * 3 / 5;
    glyph(p, QRectF(r.center().x() + 0.5 - s / 2.0, r.center().y() + 0.5 - s / 2.0, s, s), Glyph::Picture,
          colour::muted, 1.8);
}

void videoCell(QPainter& p, const QRect& r)
{
    roundRect(p, r, 4, colour::navy, colour::navyLight);
    const int s = std::min(r.width(), r.height()) / 3;
    glyph(p, QRectF(r.right() - s - 4, r.top() + 4, s, s), Glyph::Film, colour::muted, 1.5);
}

void voiceIcon(QPainter& p, const QRect& r, const QColor& c)
{
    // A microphone: a capsule, its cradle and a foot.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = r.width(), h = r.height();
    const QRectF capsule(r.left() + w * 0.25, r.top() + h * 0.08, w * 0.5, h * 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(capsule, capsule.width() / 2, capsule.width() / 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, std::max<qreal>(1.2, w / 9), Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree; 180 degrees counter-clockwise from the left is the
    // lower half. The box ends at 0.2 + 0.52 = 0.72 of the height, where the stem begins.
    p.drawArc(QRectF(r.left() + w * 0.1, r.top() + h * 0.2, w * 0.8, h * 0.52), 180 * 16, 180 * 16);
    p.drawLine(QPointF(r.left() + w / 2, r.top() + h * 0.72), QPointF(r.left() + w / 2, r.top() + h * 0.88));
    p.drawLine(QPointF(r.left() + w * 0.28, r.top() + h * 0.9), QPointF(r.left() + w * 0.72, r.top() + h * 0.9));
    p.restore();
}

void missingMedia(QPainter& p, const QRect& r)
{
    glyph(p, QRectF(r).adjusted(1, 1, -4, -4), Glyph::Picture, colour::muted, 1.8);
    const qreal d = r.width() * 0.45;
    // right() and bottom() are the last pixels inside, so 1 is added to set the badge flush with
    // the corner: at left 0 and width 40, d is 18 and the badge spans 22 to 40.
    badge(p, QRectF(r.right() + 1 - d, r.bottom() + 1 - d, d, d), colour::red, Glyph::Cross);
}

void contactPlaceholder(QPainter& p, const QRect& r)
{
    roundRect(p, r, 6, colour::surface, colour::line);
    const int s = std::min(r.width(), r.height()) * 3 / 4;
    glyph(p, QRectF(r.center().x() + 0.5 - s / 2.0, r.bottom() - s + 2, s, s), Glyph::Person, colour::muted, 2.4);
}

// The fill uses the same two colours as bubblePiece, so both must change together for this area to
// blend into the bubble.
void voiceAnimation(QPainter& p, const QRect& r, int frame, bool incoming)
{
    // Shown over the voice cell while a note plays: the microphone and sound
    // waves that light up one by one.
    p.fillRect(r, incoming ? colour::incoming : colour::accentSoft);
    voiceIcon(p, QRect(r.left() + 2, r.top() + 1, 15, 26), colour::accent);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF origin(r.left() + 24, r.center().y() + 0.5);
    for (int i = 0; i < 3; ++i) {
        // Frame 0 lights no wave, frame 3 all three.
        const bool lit = i < frame;
        p.setPen(QPen(lit ? colour::accent : colour::line.darker(110), 2.2, Qt::SolidLine, Qt::RoundCap));
        // Radii are 6, 12 and 18, so the widest arc reaches 24 + 18 = 42 pixels right of r.left(),
        // plus half the pen.
        const qreal radius = 6 + 6 * i;
        p.drawArc(QRectF(origin.x() - radius, origin.y() - radius, 2 * radius, 2 * radius), -45 * 16, 90 * 16);
    }
    p.restore();
}

}  // namespace pictures
