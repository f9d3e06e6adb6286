/*
 * Holds the list of the program's pictures and turns its rows into image files, a contact sheet
 * and a TSV listing. A row carries a size, a kind and a draw function; renderFrame() runs that
 * function on a transparent image, and writePicture() encodes the result as PNG, or as GIF for an
 * animation. contactSheet() goes through renderFrame() too, whereas tableAsTsv() reads the rows
 * without drawing. No call has to come before another, since the list is built the first time it
 * is asked for. Row order sets the order of the sheet and of the listing.
 */
#include "PictureTable.h"

#include "Drawings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include "GifWriter.h"

namespace pictures {
namespace {

// These three short names help a table row fit on one line, which the build needs to find the
// paths. They sit in the unnamed namespace, so other source files cannot see them.
constexpr PictureKind Still = PictureKind::Still;
constexpr PictureKind Strip = PictureKind::Strip;
constexpr PictureKind Animation = PictureKind::Animation;

using P = QPainter;
using R = QRect;

}  // namespace

// The list is a function-local static: it is built once, on the first call, and stays in place
// until the program exits, so callers may keep pointers to its rows. The draw functions are
// lambdas without captures, since DrawFn is a plain function pointer. A row's size is that of the
// whole file: 80 x 20 for a strip means four areas of 20 x 20. QRect::bottom() is top + height -
// 1, so in the 28-pixel header_select_bg.png the 2-pixel rule starting at bottom() - 1 = 26 fills
// rows 26 and 27.
const std::vector<PictureEntry>& pictureTable()
{
    // One row per picture, each starting with its quoted path: the build
    // reads the paths from these lines to know the files it makes. Keep one
    // row to a line.
    // clang-format off
    static const std::vector<PictureEntry> table = {
    // title bar
    {"title.png", 386, 30, Still, 1, 0, [](P& p, const R& r, int) { verticalBand(p, r, colour::navyLight, colour::navy); }},
    {"Free_title_name.png", 200, 30, Still, 1, 0, [](P& p, const R& r, int) { productMark(p, QRectF(6, 6, 18, 18)); text(p, r.adjusted(30, 0, 0, 0), QStringLiteral("Pelmora Chatreviver"), 13, true, colour::white, Qt::AlignLeft | Qt::AlignVCenter); }},
    {"LINE.png", 2, 22, Still, 1, 0, [](P& p, const R& r, int) { p.fillRect(r.adjusted(0, 0, -1, 0), QColor(255, 255, 255, 70)); p.fillRect(r.adjusted(1, 0, 0, 0), QColor(0, 0, 0, 60)); }},
    {"button_HOME.png", 80, 20, Strip, 4, 0, [](P& p, const R& r, int s) { titleButton(p, r, s, Glyph::Home); }},
    {"button_main_menu.png", 80, 20, Strip, 4, 0, [](P& p, const R& r, int s) { titleButton(p, r, s, Glyph::Menu); }},
    {"button_min.png", 80, 20, Strip, 4, 0, [](P& p, const R& r, int s) { titleButton(p, r, s, Glyph::Minus); }},
    {"button_BIG.png", 80, 20, Strip, 4, 0, [](P& p, const R& r, int s) { titleButton(p, r, s, Glyph::Square); }},
    {"button_close.png", 80, 20, Strip, 4, 0, [](P& p, const R& r, int s) { titleButton(p, r, s, Glyph::Close, true); }},
    // resize grip
    {"BTN_max.png", 16, 16, Still, 1, 0, [](P& p, const R& r, int) { glyph(p, r, Glyph::Grip, colour::muted, 1.5); }},
    // scroll bars (stored by the bar, not drawn; they show its two colours)
    {"1_3_1_13.png", 12, 13, Still, 1, 0, [](P& p, const R& r, int) { p.fillRect(r, QColor(214, 214, 214)); }},
    {"11111111111.png", 12, 40, Still, 1, 0, [](P& p, const R& r, int) { roundRect(p, r, 3, QColor(174, 176, 164)); }},
    {"bar_scroll.png", 12, 40, Still, 1, 0, [](P& p, const R& r, int) { roundRect(p, r, 3, QColor(174, 176, 164)); }},
    // table header
    {"header/header_bg.png", 100, 28, Still, 1, 0, [](P& p, const R& r, int) { verticalBand(p, r, colour::white, colour::surface, QColor(), colour::line); }},
    {"header/header_select_bg.png", 100, 28, Still, 1, 0, [](P& p, const R& r, int) { verticalBand(p, r, colour::accentSoft, colour::accentSoft.darker(104)); p.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), colour::accent); }},
    {"header/header_slip.png", 1, 28, Still, 1, 0, [](P& p, const R& r, int) { p.fillRect(r.adjusted(0, 6, 0, -6), colour::line); }},
    {"header/order_flag_up.png", 9, 5, Still, 1, 0, [](P& p, const R& r, int) { glyph(p, r, Glyph::TriangleUp, colour::muted); }},
    // bordered message dialog
    {"pic/message_top.png", 40, 36, Still, 1, 0, [](P& p, const R& r, int) { verticalBand(p, r, colour::surface, colour::surface, QColor(), colour::line); }},
    {"pic/message_bottom.png", 40, 50, Still, 1, 0, [](P& p, const R& r, int) { verticalBand(p, r, colour::surface, colour::surface, colour::line); }},
    {"pic/message_line_left.png", 1, 40, Still, 1, 0, [](P& p, const R& r, int) { p.fillRect(r, colour::line); }},
    {"pic/message_line_right.png", 1, 40, Still, 1, 0, [](P& p, const R& r, int) { p.fillRect(r, colour::line); }},
    {"pic/msg_title_icon.png", 16, 16, Still, 1, 0, [](P& p, const R& r, int) { productMark(p, r); }},
    {"pic/button_close.png", 56, 14, Strip, 4, 0, [](P& p, const R& r, int s) { lightGlyphButton(p, r, s, Glyph::Close, s == Hover || s == Pressed ? colour::red : colour::muted); }},
    {"pic/button_ok.png", 320, 26, Strip, 4, 0, [](P& p, const R& r, int s) { buttonFace(p, r, s, colour::accent, QStringLiteral("OK")); }},
    {"pic/button_cancel.png", 320, 26, Strip, 4, 0, [](P& p, const R& r, int s) { buttonFace(p, r, s, colour::muted, QStringLiteral("Cancel")); }},
    {"pic/button_yes.png", 320, 26, Strip, 4, 0, [](P& p, const R& r, int s) { buttonFace(p, r, s, colour::accent, QStringLiteral("Yes")); }},
    {"pic/button_no.png", 320, 26, Strip, 4, 0, [](P& p, const R& r, int s) { buttonFace(p, r, s, colour::muted, QStringLiteral("No")); }},
    {"pic/button_Restart.png", 320, 26, Strip, 4, 0, [](P& p, const R& r, int s) { buttonFace(p, r, s, colour::accent, QStringLiteral("Restart")); }},
    {"pic/button_Restart_later.png", 320, 26, Strip, 4, 0, [](P& p, const R& r, int s) { buttonFace(p, r, s, colour::muted, QStringLiteral("Later")); }},
    {"pic/warning.png", 32, 32, Still, 1, 0, [](P& p, const R& r, int) { badge(p, r, colour::amber, Glyph::Exclamation); }},
    {"pic/Success.png", 32, 32, Still, 1, 0, [](P& p, const R& r, int) { badge(p, r, colour::green, Glyph::Check); }},
    {"pic/error.png", 32, 32, Still, 1, 0, [](P& p, const R& r, int) { badge(p, r, colour::red, Glyph::Cross); }},
    // player control bar
    {"video/foot.png", 643, 65, Still, 1, 0, [](P& p, const R& r, int) { verticalBand(p, r, colour::navyLight, colour::navy, colour::navyLight.lighter(130)); }},
    {"video/line1.png", 621, 6, Still, 1, 0, [](P& p, const R& r, int) { track(p, r, colour::navyLight.lighter(140)); }},
    {"video/line2.png", 621, 6, Still, 1, 0, [](P& p, const R& r, int) { track(p, r, colour::accent); }},
    {"video/video_play.png", 164, 32, Strip, 4, 0, [](P& p, const R& r, int s) { roundPlayButton(p, r, s, Glyph::Play, colour::accent); }},
    {"video/video_pause.png", 164, 32, Strip, 4, 0, [](P& p, const R& r, int s) { roundPlayButton(p, r, s, Glyph::Pause, colour::accent); }},
    {"video_btn_Previous.png", 128, 42, Strip, 4, 0, [](P& p, const R& r, int s) { playerButton(p, r, s, Glyph::Previous, 20); }},
    {"video_btn_next.png", 128, 42, Strip, 4, 0, [](P& p, const R& r, int s) { playerButton(p, r, s, Glyph::Next, 20); }},
    {"video_play_mute_on_btn.png", 96, 20, Strip, 4, 0, [](P& p, const R& r, int s) { playerButton(p, r, s, Glyph::Speaker, 18); }},
    {"video_play_mute_btn.png", 96, 20, Strip, 4, 0, [](P& p, const R& r, int s) { playerButton(p, r, s, Glyph::SpeakerMute, 18); }},
    {"video_play_mute_line.png", 80, 4, Still, 1, 0, [](P& p, const R& r, int) { track(p, r, colour::navyLight.lighter(140)); }},
    {"video_play_mute_line1.png", 80, 4, Still, 1, 0, [](P& p, const R& r, int) { track(p, r, colour::accent); }},
    {"video_play_mute_on_btn1.png", 40, 10, Strip, 4, 0, [](P& p, const R& r, int s) { sliderHandle(p, r, s); }},
    {"video_play_btn_Full_Screen1.png", 96, 22, Strip, 4, 0, [](P& p, const R& r, int s) { playerButton(p, r, s, Glyph::FullScreen, 18); }},
    {"video_play_btn_normal.png", 96, 22, Strip, 4, 0, [](P& p, const R& r, int s) { playerButton(p, r, s, Glyph::NormalScreen, 18); }},
    // chat bubbles and their media cells
    {"flow/incoming_top.png", 230, 16, Still, 1, 0, [](P& p, const R& r, int) { bubblePiece(p, r, true, 0); }},
    {"flow/incoming_center.png", 230, 8, Still, 1, 0, [](P& p, const R& r, int) { bubblePiece(p, r, true, 1); }},
    {"flow/incoming_bottom.png", 230, 20, Still, 1, 0, [](P& p, const R& r, int) { bubblePiece(p, r, true, 2); }},
    {"flow/outgoing_top.png", 230, 16, Still, 1, 0, [](P& p, const R& r, int) { bubblePiece(p, r, false, 0); }},
    {"flow/outgoing_center.png", 230, 8, Still, 1, 0, [](P& p, const R& r, int) { bubblePiece(p, r, false, 1); }},
    {"flow/outgoing_bottom.png", 230, 20, Still, 1, 0, [](P& p, const R& r, int) { bubblePiece(p, r, false, 2); }},
    {"Shape_icon.png", 34, 33, Still, 1, 0, [](P& p, const R& r, int) { missingMedia(p, r); }},
    {"PHOTO.png", 132, 80, Still, 1, 0, [](P& p, const R& r, int) { photoPlaceholder(p, r); }},
    {"video.png", 132, 80, Still, 1, 0, [](P& p, const R& r, int) { videoCell(p, r); }},
    {"video_play.png", 220, 55, Strip, 4, 0, [](P& p, const R& r, int s) { badge(p, QRectF(r).adjusted(3, 3, -3, -3), s == Pressed ? colour::accent : QColor(0, 0, 0, s == Normal ? 90 : 140), Glyph::Play); }},
    {"icon_say.png", 15, 26, Still, 1, 0, [](P& p, const R& r, int) { voiceIcon(p, r, colour::accent); }},
    {"flow_play.png", 64, 16, Strip, 4, 0, [](P& p, const R& r, int s) { roundPlayButton(p, r, s, Glyph::Play, colour::accent); }},
    {"btn_stop.png", 64, 16, Strip, 4, 0, [](P& p, const R& r, int s) { roundPlayButton(p, r, s, Glyph::Stop, colour::accent); }},
    {"left.gif", 100, 28, Animation, 4, 30, [](P& p, const R& r, int f) { voiceAnimation(p, r, f, true); }},
    {"voice.gif", 100, 28, Animation, 4, 30, [](P& p, const R& r, int f) { voiceAnimation(p, r, f, false); }},
    // contact card and the skinned message box
    {"Message_PHOTO.png", 81, 71, Still, 1, 0, [](P& p, const R& r, int) { contactPlaceholder(p, r); }},
    {"Oops.png", 56, 56, Still, 1, 0, [](P& p, const R& r, int) { badge(p, QRectF(r).adjusted(2, 2, -2, -2), colour::amber, Glyph::Exclamation); }},
    {"NO.png", 56, 56, Still, 1, 0, [](P& p, const R& r, int) { badge(p, QRectF(r).adjusted(2, 2, -2, -2), colour::red, Glyph::Cross); }},
    // main window
    {"loading_gray1.gif", 20, 20, Animation, 12, 8, [](P& p, const R& r, int f) { spinner(p, r, f, 12, colour::surface); }},
    // connect page
    {"BG_1.png", 589, 292, Still, 1, 0, [](P& p, const R& r, int) { connectScene(p, r, -1); }},
    {"iphone_line.gif", 589, 292, Animation, 16, 8, [](P& p, const R& r, int f) { connectScene(p, r, f); }},
    // main window: navigation bar, bands, source frame, menu icons
    {"ICONS_BG.png", 1000, 72, Still, 1, 0, [](P& p, const R& r, int) { verticalBand(p, r, colour::navyLight, colour::navy); }},
    {"btn_Chat.png", 544, 56, Strip, 4, 0, [](P& p, const R& r, int s) { navButton(p, r, s, Glyph::Chat, QStringLiteral("WhatsApp")); }},
    {"btn_Contacts.png", 544, 56, Strip, 4, 0, [](P& p, const R& r, int s) { navButton(p, r, s, Glyph::Person, QStringLiteral("Contacts")); }},
    {"btn_Tips.png", 544, 56, Strip, 4, 0, [](P& p, const R& r, int s) { navButton(p, r, s, Glyph::Bulb, QStringLiteral("Tips")); }},
    {"btn_selecttype.png", 600, 36, Strip, 4, 0, [](P& p, const R& r, int s) { buttonFace(p, r, s, colour::green, QStringLiteral("Recover all data"), 14); }},
    {"Export_btn.png", 440, 34, Strip, 4, 0, [](P& p, const R& r, int s) { buttonFace(p, r, s, colour::accent, QStringLiteral("Export"), 15); }},
    {"1_0_17.png", 1000, 32, Still, 1, 0, [](P& p, const R& r, int) { mainBand(p, r, false); }},
    {"BG_btn1.png", 1000, 59, Still, 1, 0, [](P& p, const R& r, int) { mainBand(p, r, true); }},
    {"BACKUP_BG.png", 308, 25, Still, 1, 0, [](P& p, const R& r, int) { roundRect(p, r, 5, colour::white, colour::line.darker(108)); }},
    {"message_icon.png", 15, 14, Still, 1, 0, [](P& p, const R& r, int) { glyph(p, QRectF(r).adjusted(-1, -1, 1, 1), Glyph::Envelope, colour::accent, 1.3); }},
    {"icon_about.png", 16, 16, Still, 1, 0, [](P& p, const R& r, int) { badge(p, r, colour::accent, Glyph::Info); }},
    {"icon_home.png", 16, 16, Still, 1, 0, [](P& p, const R& r, int) { badge(p, r, colour::accent, Glyph::Home); }},
    {"icon_help.png", 16, 16, Still, 1, 0, [](P& p, const R& r, int) { badge(p, r, colour::accent, Glyph::Question); }},
    // connect page and its progress bar; the no-data page
    {"trake_slider.png", 602, 14, Still, 1, 0, [](P& p, const R& r, int) { track(p, r, colour::line); }},
    {"trake_slider2.png", 602, 14, Still, 1, 0, [](P& p, const R& r, int) { track(p, r, colour::accent); }},
    {"none_date.png", 417, 132, Still, 1, 0, [](P& p, const R& r, int) { noDataPanel(p, r); }},
    // message dialog, about box, start-up notice, advertising dialog
    {"BG_10.png", 382, 210, Still, 1, 0, [](P& p, const R& r, int) { messageBackground(p, r, 140); }},
    {"FREE_bg.png", 580, 310, Still, 1, 0, [](P& p, const R& r, int) { encryptedBackground(p, r); }},
    {"btn_OK.png", 360, 30, Strip, 4, 0, [](P& p, const R& r, int s) { buttonFace(p, r, s, colour::accent, QStringLiteral("OK"), 14); }},
    {"BG_about.png", 480, 496, Still, 1, 0, [](P& p, const R& r, int) { aboutBackground(p, r); }},
    {"bg_update.png", 627, 384, Still, 1, 0, [](P& p, const R& r, int) { noticeBackground(p, r); }},
    {"btn_Download.png", 384, 26, Strip, 4, 0, [](P& p, const R& r, int s) { buttonFace(p, r, s, colour::accent, QStringLiteral("Download")); }},
    {"see_btn.png", 360, 26, Strip, 4, 0, [](P& p, const R& r, int s) { buttonFace(p, r, s, colour::muted, QStringLiteral("Learn more")); }},
    {"upgrade_bg.png", 530, 432, Still, 1, 0, [](P& p, const R& r, int) { advertBackground(p, r); }},
    {"btn_Cancel_1.png", 600, 30, Strip, 4, 0, [](P& p, const R& r, int s) { buttonFace(p, r, s, colour::muted, QStringLiteral("Cancel"), 14); }},
    // tips page: number badge, expand and collapse, the eleven answers
    {"S_bg.png", 26, 22, Still, 1, 0, [](P& p, const R& r, int) { roundRect(p, r, 11, colour::accent); }},
    {"BTN_add.png", 80, 20, Strip, 4, 0, [](P& p, const R& r, int s) { tipToggle(p, r, s, Glyph::Plus); }},
    {"BTN_reduce.png", 80, 20, Strip, 4, 0, [](P& p, const R& r, int s) { tipToggle(p, r, s, Glyph::Minus); }},
    {"11_11.png", 900, 404, Still, 1, 0, [](P& p, const R& r, int) { answerPicture(&p, r, 1); }},
    {"22_22.png", 900, 110, Still, 1, 0, [](P& p, const R& r, int) { answerPicture(&p, r, 2); }},
    {"33_33.png", 900, 110, Still, 1, 0, [](P& p, const R& r, int) { answerPicture(&p, r, 3); }},
    {"44_44.png", 900, 94, Still, 1, 0, [](P& p, const R& r, int) { answerPicture(&p, r, 4); }},
    {"55_55.png", 900, 110, Still, 1, 0, [](P& p, const R& r, int) { answerPicture(&p, r, 5); }},
    {"66_66.png", 900, 126, Still, 1, 0, [](P& p, const R& r, int) { answerPicture(&p, r, 6); }},
    {"77_77.png", 900, 68, Still, 1, 0, [](P& p, const R& r, int) { answerPicture(&p, r, 7); }},
    {"88_88.png", 900, 94, Still, 1, 0, [](P& p, const R& r, int) { answerPicture(&p, r, 8); }},
    {"99_99.png", 900, 68, Still, 1, 0, [](P& p, const R& r, int) { answerPicture(&p, r, 9); }},
    {"10_10.png", 900, 110, Still, 1, 0, [](P& p, const R& r, int) { answerPicture(&p, r, 10); }},
    {"101_101.png", 900, 94, Still, 1, 0, [](P& p, const R& r, int) { answerPicture(&p, r, 11); }},
    {"ICON.png", 64, 64, Still, 1, 0, [](P& p, const R& r, int) { productMark(p, QRectF(r).adjusted(2, 2, -2, -2)); }},
    };
    // clang-format on
    return table;
}

// The words end up in the kind column of tableAsTsv(), so changing one changes that format.
QString kindName(PictureKind kind)
{
    switch (kind) {
    case PictureKind::Strip: return QStringLiteral("strip");
    case PictureKind::Animation: return QStringLiteral("animation");
    // Covers Still, and also a value outside the enum, so there is a word to return in either
    // case.
    default: return QStringLiteral("still");
    }
}

// Paints on a fresh transparent image, so pixels the draw function leaves alone stay see-through.
// `frame` reaches the draw function of a still or an animation unchecked, so the caller keeps it
// within 0..frames - 1. A strip ignores it, because its four states are drawn in one go.
QImage renderFrame(const PictureEntry& entry, int frame)
{
    QImage image(entry.width, entry.height, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size starts with undefined pixels, so this fill has to come before any
    // painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    if (entry.kind == PictureKind::Strip) {
        // Integer division: 320 gives four frames of 80. Strip widths must be multiples of 4, or
        // the remainder stays as transparent columns at the right edge; 322 would leave two.
        const int fw = entry.width / 4;
        for (int s = 0; s < 4; ++s) {
            // The states lie left to right without gaps: in an 80-pixel strip, state 2 covers x =
            // 40..59.
            const QRect area(s * fw, 0, fw, entry.height);
            strip(p, area, s, entry.draw);
        }
    } else {
        p.setClipRect(image.rect());
        entry.draw(p, image.rect(), frame);
    }
    // Ends painting before the image is handed back, so the painter no longer holds it when it is
    // copied or moved to the caller.
    p.end();
    return image;
}

// Works in three steps: make the folder, build the whole file in memory, then write it out. A
// failed encoding therefore leaves a file already on disk untouched. `error` is written on failure
// without a null check, so the caller has to pass a valid pointer; on success it is left as it
// was.
bool writePicture(const PictureEntry& entry, const QString& imageDir, QString* error)
{
    const QString path = imageDir + QLatin1Char('/') + QLatin1String(entry.path);
    // The row's path may name a sub-folder: pic/warning.png needs the folder pic under imageDir.
    // mkpath() also returns true when the folder is already there, so a repeated run gets past
    // this point.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot make the folder of ") + path;
        return false;
    }
    QByteArray bytes;
    if (entry.kind == PictureKind::Animation) {
        // The two vectors grow together, one delay per frame, so their lengths agree when
        // encodeGif() gets them. For left.gif that is 4 frames with a delay of 30 each, a loop of
        // 1.2 seconds.
        QVector<QImage> frames;
        QVector<int> delays;
        for (int i = 0; i < entry.frames; ++i) {
            QImage f = renderFrame(entry, i);
            // GIF frames are opaque: lay them on white.
            QImage opaque(f.size(), QImage::Format_RGB32);
            // The white has to go in first, because drawImage() blends the frame over what is
            // already there. A half-transparent black pixel comes out as mid grey.
            opaque.fill(Qt::white);
            // The unnamed painter is destroyed at the end of this statement, so painting is
            // finished before the image is put in the vector.
            QPainter(&opaque).drawImage(0, 0, f);
            frames.append(opaque);
            delays.append(entry.delayCs);
        }
        // The last 0 asks for endless looping. encodeGif() answers inconsistent input with an
        // empty array, which the isEmpty() test further down turns into an error; a row with 0
        // frames would end there as well.
        bytes = encodeGif(frames, delays, 0);
    } else {
        // PNG stores straight alpha, so the premultiplied picture is converted before saving.
        // Frame 0 is the whole picture for a still, and a strip ignores the number.
        QImage image = renderFrame(entry, 0).convertToFormat(QImage::Format_ARGB32);
        QByteArray png;
        // The buffer writes straight into `png`, which has to outlive it. save() is given the
        // format by name, because a buffer has no file suffix to tell it from.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            *error = QStringLiteral("cannot encode ") + path;
            return false;
        }
        bytes = png;
    }
    if (bytes.isEmpty()) {
        *error = QStringLiteral("nothing encoded for ") + path;
        return false;
    }
    QSaveFile out(path);
    // QSaveFile writes to a temporary file and puts it in place on commit(). The tests run left to
    // right, so a failed open or a short write never reaches commit(), and the earlier file, if
    // there was one, survives.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

// Lays the pictures out in rows like words in a line of text, then draws them. It takes two passes
// because the height of the sheet is known only after the last picture has been placed.
QImage contactSheet()
{
    const int width = 1400, gap = 12, label = 14;
    // `entry` points into the static list behind pictureTable(), so it stays valid through the
    // second pass.
    struct Placed { const PictureEntry* entry; int frame; QPoint at; };
    std::vector<Placed> placed;
    int x = gap, y = gap, rowHeight = 0;
    for (const PictureEntry& entry : pictureTable()) {
        // A narrow animation shows all its frames, so loading_gray1.gif takes 12 places. One of
        // 200 pixels or more shows just its first: the 589-pixel iphone_line.gif would fill 16
        // places of that width.
        const int count = entry.kind == PictureKind::Animation && entry.width < 200 ? entry.frames : 1;
        for (int f = 0; f < count; ++f) {
            // Narrow pictures still take 90 pixels, which leaves room for the name below them.
            const int w = std::max(entry.width, 90);
            // Starts a new row when the picture would run into the right margin at 1400 - 12 =
            // 1388. In the first row BTN_max.png sits at x = 1234 and moves x on to 1336; the next
            // picture would end at 1336 + 90 = 1426, so it wraps. The tallest picture so far is 30
            // high, so y goes from 12 to 12 + 30 + 12 + 14 = 68. The widest row of the table is
            // 1000 pixels, which fits in an empty line.
            if (x + w > width - gap) {
                x = gap;
                y += rowHeight + gap + label;
                rowHeight = 0;
            }
            placed.push_back({&entry, f, QPoint(x, y)});
            x += w + gap;
            // The tallest picture of the row decides how far down the next row starts, hence the
            // reset to 0 at a wrap.
            rowHeight = std::max(rowHeight, entry.height);
        }
    }
    // The loop adds a row's height to y only when it wraps, so the last row is still missing from
    // y and is added here with its name line and bottom margin.
    QImage sheet(width, y + rowHeight + gap + label, QImage::Format_RGB32);
    sheet.fill(QColor(0xb8, 0xbe, 0xc6));
    QPainter p(&sheet);
    for (const Placed& pl : placed) {
        // Each picture is rendered afresh from its row, not read from disk, so the sheet can be
        // made before any file is written. Transparent parts let the grey ground show through.
        p.drawImage(pl.at, renderFrame(*pl.entry, pl.frame));
        // The name goes directly under its own picture, in the space that the `label` term of the
        // row step keeps free. The box is 200 wide whatever the picture's width, as a 2-pixel
        // LINE.png could hold no text.
        text(p, QRect(pl.at.x(), pl.at.y() + pl.entry->height, 200, label), QLatin1String(pl.entry->path), 10,
             false, colour::ink, Qt::AlignLeft | Qt::AlignVCenter);
    }
    return sheet;
}

// Writes a header line and then one line per row, in table order. The first row gives title.png,
// 386, 30, still, 1 with tabs between. Fields are not escaped, so a path must not contain a tab or
// a line break. The delay and the draw function are left out.
QString tableAsTsv()
{
    QString s;
    QTextStream out(&s);
    out << "path\twidth\theight\tkind\tframes\n";
    for (const PictureEntry& entry : pictureTable())
        out << entry.path << '\t' << entry.width << '\t' << entry.height << '\t' << kindName(entry.kind) << '\t'
            << entry.frames << '\n';
    return s;
}

}  // namespace pictures
