#pragma once
// Drawing functions of the pictures that need more than one helper call.
// Each draws into the given area of one frame; see PictureTable.h.

#include "Skin.h"

namespace pictures {

// Buttons
void titleButton(QPainter& p, const QRect& r, int s, Glyph g, bool danger = false);
void lightGlyphButton(QPainter& p, const QRect& r, int s, Glyph g, const QColor& c);
void playerButton(QPainter& p, const QRect& r, int s, Glyph g, qreal glyphSize);
void roundPlayButton(QPainter& p, const QRect& r, int s, Glyph g, const QColor& base);
void sliderHandle(QPainter& p, const QRect& r, int s);
void navButton(QPainter& p, const QRect& r, int s, Glyph g, const QString& caption);

// Bands and frames
void verticalBand(QPainter& p, const QRect& r, const QColor& top, const QColor& bottom,
                  const QColor& topLine = QColor(), const QColor& bottomLine = QColor());
void track(QPainter& p, const QRect& r, const QColor& c);

// Chat bubbles: part 0 top, 1 centre, 2 bottom.
void bubblePiece(QPainter& p, const QRect& r, bool incoming, int part);

// Media cells
void photoPlaceholder(QPainter& p, const QRect& r);
void videoCell(QPainter& p, const QRect& r);
void voiceIcon(QPainter& p, const QRect& r, const QColor& c);
void missingMedia(QPainter& p, const QRect& r);
void contactPlaceholder(QPainter& p, const QRect& r);
void voiceAnimation(QPainter& p, const QRect& r, int frame, bool incoming);

}  // namespace pictures

namespace pictures {

// Busy spinner: one of `frames` steps.
void spinner(QPainter& p, const QRect& r, int frame, int frames, const QColor& background);
// The connect page: a computer and a device joined by a cable; frame < 0 is
// the idle still with its caption, frames 0.. the moving data.
void connectScene(QPainter& p, const QRect& r, int frame);

}  // namespace pictures

namespace pictures {

void tipToggle(QPainter& p, const QRect& r, int s, Glyph g);
void mainBand(QPainter& p, const QRect& r, bool lineAtTop);
void noDataPanel(QPainter& p, const QRect& r);
// A white card with an accent edge and a grey band for the buttons from
// buttonBandTop down.
void messageBackground(QPainter& p, const QRect& r, int buttonBandTop);
void encryptedBackground(QPainter& p, const QRect& r);
void aboutBackground(QPainter& p, const QRect& r);
void noticeBackground(QPainter& p, const QRect& r);
void advertBackground(QPainter& p, const QRect& r);

// The tips' answers, n = 1..11. Draws answer n into r; with a null painter
// only measures. Returns the height the answer needs at r's width.
int answerPicture(QPainter* p, const QRect& r, int n);

}  // namespace pictures
