// The main window, its pages and the dialogs.
#include "Drawings.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QStringList>

#include "src/common/OutsideLinks.h"

#include <cmath>

namespace pictures {

// Draws one step of a busy ring with `frames` dots. Stepping `frame` from 0 to frames - 1 moves
// the bright head once round, clockwise from the top, and the next step looks like the first. The
// whole of r is repainted, so nothing of an earlier step shows through.
void spinner(QPainter& p, const QRect& r, int frame, int frames, const QColor& background)
{
    p.fillRect(r, background);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The centre is taken from a QRectF because QRect::center() rounds to a whole pixel: a box 16
    // wide at 0 has its middle at 8, where QRect would give 7.
    const QPointF c = QRectF(r).center();
    // Ring and dots scale with the shorter side. For 16 pixels the radius is 5.76 and a dot's
    // radius 1.38, which together stay within the half side of 8. The minimum of 1.2 keeps dots
    // visible in very small boxes.
    const qreal radius = std::min(r.width(), r.height()) * 0.36;
    const qreal dot = std::max<qreal>(1.2, radius * 0.24);
    // Adding `frames` before the modulo keeps the age from going negative. With 8 frames and frame
    // 1, dot 1 has age 0, dot 0 has age 1 and dot 2, the furthest behind, has age 7.
    for (int i = 0; i < frames; ++i) {
        // The head of the ring is dot `frame`; the dots behind it fade.
        const int age = (frame - i + frames) % frames;
        const qreal a = 2 * M_PI * i / frames - M_PI / 2;
        QColor col = colour::accent;
        // Opacity falls by 1.28 / frames per step of age, down to a floor of 0.15. With 8 frames,
        // age 1 gives 0.84, age 5 gives 0.2, and ages 6 and 7 stay at 0.15, so the tail remains
        // faintly visible.
        col.setAlphaF(std::max(0.15, 1.0 - age * 0.8 / frames * 1.6));
        p.setBrush(col);
        p.drawEllipse(QPointF(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a)), dot, dot);
    }
    p.restore();
}

// A negative frame selects the idle picture: the scene sits 20 pixels higher, the cable is dashed
// and two captions invite the user to connect. From frame 0 on, the cable is solid, dots travel
// along it and no caption is drawn.
void connectScene(QPainter& p, const QRect& r, int frame)
{
    p.fillRect(r, colour::white);
    const bool idle = frame < 0;
    const int sceneTop = r.top() + (idle ? 30 : 50);
    // The computer: a screen on a stand.
    const QRectF screen(r.left() + 90, sceneTop, 180, 120);
    // Painted from back to front: the dark casing, the light panel inset by 8 pixels, then the
    // mark on top of it. The stand hangs from the casing's lower edge, so it follows when the
    // screen is moved.
    roundRect(p, screen, 8, colour::navy);
    roundRect(p, screen.adjusted(8, 8, -8, -8), 3, colour::accentSoft);
    productMark(p, QRectF(screen.center().x() - 20, screen.center().y() - 20, 40, 40));
    roundRect(p, QRectF(screen.center().x() - 12, screen.bottom(), 24, 22), 0, colour::navyLight);
    roundRect(p, QRectF(screen.center().x() - 50, screen.bottom() + 22, 100, 8), 4, colour::navy);
    // The device.
    const QRectF device(r.left() + 430, sceneTop + 5, 70, 130);
    phone(p, device, colour::navy, colour::accentSoft);

    // The cable from the device's foot to the computer's side.
    QPainterPath cable;
    // The path starts at the device, and its direction matters: the dots below use the distance
    // from its start, so swapping the two ends would make the data run towards the device.
    const QPointF from(device.center().x(), device.bottom());
    const QPointF to(screen.right(), screen.center().y() + 30);
    cable.moveTo(from);
    // The first control point lies straight below the device, so the cable leaves its foot
    // vertically. The second lies to the lower right of the screen's edge, so the cable sags
    // before it reaches the computer.
    cable.cubicTo(from + QPointF(0, 50), to + QPointF(120, 60), to);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(idle ? colour::disabled : colour::line.darker(115), 4, idle ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);
    if (!idle) {
        // Data running from the device to the computer.
        p.setPen(Qt::NoPen);
        // Four dots sit a quarter of the cable apart and advance by a sixteenth per frame; frame 2
        // puts them at 0.125, 0.375, 0.625 and 0.875. After four frames each dot has reached the
        // place of the next, so an animation closes without a jump when its frame count is a
        // multiple of 4.
        for (int k = 0; k < 4; ++k) {
            const qreal t = std::fmod(frame / 16.0 + k / 4.0, 1.0);
            QColor c = colour::accent;
            // The sine is 0 at both ends and 1 in the middle, so opacity rises from 0.35 to 1 and
            // falls again. This softens the moment when a dot leaves one end and reappears at the
            // other.
            c.setAlphaF(0.35 + 0.65 * std::sin(M_PI * t));
            p.setBrush(c);
            p.drawEllipse(cable.pointAtPercent(t), 5, 5);
        }
    }
    p.restore();

    // The captions are placed from the bottom of r while the scene hangs from its top, so a lower
    // r brings the two closer together.
    if (idle) {
        text(p, QRect(r.left(), r.bottom() - 70, r.width(), 26),
             QStringLiteral("Connect your iPhone or iPad with its USB cable"), 18, true, colour::ink);
        text(p, QRect(r.left(), r.bottom() - 42, r.width(), 22),
             QStringLiteral("or pick a backup from the list above."), 15, false, colour::muted);
    }
}


// Draws one state of a small toggle; `s` affects the box colour alone and the glyph stays white.
// The box is inset by one pixel and r is not filled first, so what lies beneath stays visible
// around the rounded corners.
void tipToggle(QPainter& p, const QRect& r, int s, Glyph g)
{
    const QRectF box = QRectF(r).adjusted(1, 1, -1, -1);
    roundRect(p, box, 4, stateColour(colour::accent, s));
    glyph(p, box.adjusted(2, 2, -2, -2), g, colour::white, 2.0);
}

// Giving the same colour twice keeps the band flat. The separator goes on one edge, top or bottom,
// and an invalid QColor stands for the edge without a line.
void mainBand(QPainter& p, const QRect& r, bool lineAtTop)
{
    verticalBand(p, r, colour::surface, colour::surface, lineAtTop ? colour::line : QColor(),
                 lineAtTop ? QColor() : colour::line);
}

// Paints the panel and its badge but no text. The badge ends 42 pixels from the left edge, so text
// laid over the panel has to start to the right of that.
void noDataPanel(QPainter& p, const QRect& r)
{
    const QColor warm(0xff, 0xf6, 0xe8);
    roundRect(p, r, 10, warm, QColor(0xf1, 0xd9, 0xb5));
    badge(p, QRectF(r.left() + 12, r.top() + 26, 30, 30), QColor(155, 96, 15), Glyph::Info);
}

// Shared backdrop for messages: an accent strip on top and a tinted band for the buttons.
// buttonBandTop is a painter coordinate, not an offset from r.top(), and has to lie inside r.
void messageBackground(QPainter& p, const QRect& r, int buttonBandTop)
{
    p.fillRect(r, colour::white);
    p.fillRect(QRect(r.left(), r.top(), r.width(), 5), colour::accent);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: with r from 0, 300
    // high, and the band at 252, this gives 299 + 1 - 252 = 48 rows, down to the edge. The
    // separator is painted afterwards because it covers the band's first row.
    p.fillRect(QRect(r.left(), buttonBandTop, r.width(), r.bottom() + 1 - buttonBandTop), colour::surface);
    p.fillRect(QRect(r.left(), buttonBandTop, r.width(), 1), colour::line);
}

void encryptedBackground(QPainter& p, const QRect& r)
{
    // The notice's lines run down to y 245 and its OK button sits at y 260.
    messageBackground(p, r, 252);
    // These positions are fixed and suit an r that starts at the origin; only the text widths
    // follow r. The badge ends at x 101, so the texts at 118 clear it by 17 pixels.
    badge(p, QRectF(45, 40, 56, 56), colour::amber, Glyph::Lock);
    text(p, QRect(118, 40, r.width() - 140, 30), QStringLiteral("This backup is encrypted"), 21, true, colour::ink,
         Qt::AlignLeft | Qt::AlignVCenter);
    paragraph(p, QRect(118, 74, r.width() - 150, 60),
              QStringLiteral("Chatreviver can read it once the backup's password has been removed."), 14, false,
              colour::muted);
}

// Lays out the about box from top to bottom at fixed heights, with widths taken from r. The
// coloured band ends at y 170 and has to reach below the subtitle, which ends at 162, because the
// title and subtitle are in light colours.
void aboutBackground(QPainter& p, const QRect& r)
{
    p.fillRect(r, colour::white);
    verticalBand(p, QRect(r.left(), r.top(), r.width(), 170), colour::accent, colour::accent.darker(125));
    // QRect::center() gives the index of the middle pixel, and the 0.5 moves to that pixel's own
    // middle. For a width of 481 the index is 240 and the exact centre 240.5.
    productMark(p, QRectF(r.center().x() - 36 + 0.5, 28, 72, 72));
    // One pixel larger than the mark on each side and centred on the same point. The invalid fill
    // colour leaves the mark visible, so only a translucent white outline is added. Position and
    // size must change together with the mark's.
    const QRectF markBorder(r.center().x() - 37 + 0.5, 27, 74, 74);
    roundRect(p, markBorder, 17, QColor(), QColor(255, 255, 255, 120));
    text(p, QRect(r.left(), 112, r.width(), 30), QStringLiteral("Pelmora Chatreviver"), 24, true, colour::white);
    text(p, QRect(r.left(), 142, r.width(), 20), QStringLiteral("Contacts and WhatsApp chats from iPhone and iPad backups"),
         13, false, colour::accentSoft);
    p.fillRect(QRect(60, 268, r.width() - 120, 1), colour::line);
    paragraph(p, QRect(60, 282, r.width() - 120, 90),
              QStringLiteral("Reads the backups of iPhone and iPad on Linux and shows the address book and the "
                             "WhatsApp chats, with deleted records recovered from the databases' free space. "
                             "Exports to text, XML, Excel and vCard files. A backup is only ever read, never changed."),
              13, false, colour::muted);
    // Placed from the bottom edge, unlike the rows above, so it is the line that moves when the
    // height of the box changes.
    text(p, QRect(r.left(), r.bottom() - 40, r.width(), 20), QStringLiteral("\u00A9 Pelmora. All rights reserved."), 11,
         false, colour::muted);
}

namespace {

// One column of the notice: a badge, a name and a short description, all centred on the same x.
struct Offer {
    Glyph glyph;
    QColor tint;
    // Both strings are read as Latin-1, so text outside that set would come out wrong.
    const char* name;
    const char* line;
    // This is the button's x plus half its width of 96: 73 + 48 = 121, 248 + 48 = 296 and 437 + 48
    // = 485. If a button is moved, its offer has to move by the same amount.
    int centre;  // x of the download button's middle
};

}  // namespace

// Paints everything in the notice that is not a control, at fixed positions that have to agree
// with the controls laid over it. The coordinates assume that r starts at the origin.
void noticeBackground(QPainter& p, const QRect& r)
{
    p.fillRect(r, colour::white);
    verticalBand(p, QRect(r.left(), r.top(), r.width(), 84), colour::accent, colour::accent.darker(118));
    // The close area at the top right (a button without a picture lies over it).
    glyph(p, QRectF(579, 11, 20, 20), Glyph::Close, colour::white, 2.0);
    text(p, QRect(40, 16, 520, 30), QStringLiteral("Thank you for using Pelmora Chatreviver"), 21, true, colour::white,
         Qt::AlignLeft | Qt::AlignVCenter);
    text(p, QRect(40, 48, 540, 22), QStringLiteral("More tools from Pelmora for your iPhone and iPad, made for Linux:"),
         14, false, colour::accentSoft, Qt::AlignLeft | Qt::AlignVCenter);
    // Each offer stands above its download button (buttons at x 73, 248 and
    // 437, 96 pixels wide, from y 210).
    const Offer offers[] = {
        {Glyph::Chat, colour::accent, "Chatreviver", "The latest version of this program", 121},
        {Glyph::Phone, colour::green, "Phonesalve", "Recover photos, messages, notes and more", 296},
        {Glyph::Check, colour::amber, "Clutterbane", "Remove ads and clutter from your apps", 485},
    };
    for (const Offer& o : offers) {
        badge(p, QRectF(o.centre - 20, 98, 40, 40), o.tint, o.glyph);
        // A name may use 85 pixels on either side of the centre. The three boxes then span 36 to
        // 206, 211 to 381 and 400 to 570, so neighbours do not overlap.
        text(p, QRect(o.centre - 85, 142, 170, 20), QLatin1String(o.name), 15, true, colour::ink);
        // The description wraps within 160 pixels and its box ends at y 204, just above the
        // buttons. Top alignment lets short and long descriptions begin at the same height.
        const QRect lineBox(o.centre - 80, 164, 160, 40);
        text(p, lineBox, QLatin1String(o.line), 12, false, colour::muted, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap);
    }
    // Right-aligned, so the sentence ends at x 332 whatever the length of the address.
    // RR_HOME_TEXT has to be a string literal, because QStringLiteral accepts nothing else.
    text(p, QRect(40, 250, 292, 26), QStringLiteral("All our products at ") + QStringLiteral(RR_HOME_TEXT), 13, false,
         colour::muted, Qt::AlignRight | Qt::AlignVCenter);
    // The line takes row 288 and the tinted foot starts at 289, so neither covers the other.
    p.fillRect(QRect(r.left(), 288, r.width(), 1), colour::line);
    p.fillRect(QRect(r.left(), 289, r.width(), r.height() - 289), colour::surface);
    // The check box at (40, 302), 16 pixels, has no text of its own.
    text(p, QRect(62, 300, 300, 20), QStringLiteral("Do not show this notice again"), 13, false, colour::ink,
         Qt::AlignLeft | Qt::AlignVCenter);
    text(p, QRect(40, 336, 547, 30),
         QStringLiteral("Each button opens its page in your web browser."), 12, false,
         colour::muted, Qt::AlignLeft | Qt::AlignVCenter);
}

// The green counterpart of the notice: a header, an introduction, a list with check marks and a
// closing line. The rows are at fixed heights, so a longer introduction or list needs the parts
// below it moved by hand.
void advertBackground(QPainter& p, const QRect& r)
{
    p.fillRect(r, colour::white);
    verticalBand(p, QRect(r.left(), r.top(), r.width(), 128), colour::green, colour::green.darker(125));
    // The colours are reversed here, a green glyph on white, because a green badge would vanish
    // against the green header.
    badge(p, QRectF(36, 30, 64, 64), colour::white, Glyph::Phone, colour::green);
    text(p, QRect(116, 28, 380, 36), QStringLiteral("Pelmora Phonesalve"), 27, true, colour::white,
         Qt::AlignLeft | Qt::AlignVCenter);
    text(p, QRect(116, 64, 390, 32), QStringLiteral("Recover everything else on your iPhone and iPad"), 15, false,
         colour::white, Qt::AlignLeft | Qt::AlignVCenter);
    paragraph(p, QRect(40, 146, r.width() - 80, 50),
              QStringLiteral("Chatreviver shows the contacts and WhatsApp chats of a backup. Phonesalve reads the "
                             "rest of it, live and deleted:"),
              14, false, colour::ink);
    const char* kinds[] = {"Photos, videos and voice memos", "Messages and call history",
                           "Notes, calendars and reminders", "Browser bookmarks and history",
                           "Attachments of many messaging apps"};
    // Rows are 30 pixels apart, at 200, 230, 260, 290 and 320, and the last ends at 342. A sixth
    // would start at 350 and run into the closing line at 356.
    int y = 200;
    for (const char* k : kinds) {
        // The mark is 18 pixels high in a row of 22, so an offset of 2 centres it beside the text.
        badge(p, QRectF(52, y + 2, 18, 18), colour::green, Glyph::Check);
        text(p, QRect(80, y, 400, 22), QLatin1String(k), 14, false, colour::ink, Qt::AlignLeft | Qt::AlignVCenter);
        y += 30;
    }
    text(p, QRect(40, 356, r.width() - 80, 24),
         QStringLiteral("Find it at ") + QStringLiteral(RR_HOME_TEXT), 13, true, colour::green.darker(115));
}

namespace {

// A heading is left out by giving "", not a null pointer, since answerPicture reads its first
// character. Both strings are decoded as UTF-8, which the dashes and curly quotes need.
struct AnswerPart {
    const char* heading;  // may be empty
    const char* text;
};

// The whole answers; each begins with the teaser the tips page shows.
QVector<AnswerPart> answerParts(int n)
{
    // Parts are returned in reading order. The length of a text decides the height that
    // answerPicture returns, and EachAnswerFitsItsPicture allows the table's height to exceed it
    // by at most 40 pixels, so a longer or shorter text can require a new height in the table.
    switch (n) {
    // The one answer with headings. Its first part has none, so the opening text starts directly
    // at the top margin.
    case 1:
        return {
            {"", "Update to iOS 7 cause contacts lost? No matter how you lost data from iPhone \u2014 an update, a "
                 "reset or a slip of the finger \u2014 Chatreviver reads the backup of your iPhone or iPad on your "
                 "Linux computer and shows its address-book contacts and its WhatsApp chats, including records that "
                 "were deleted. It only ever reads a backup and never changes a byte of it."},
            {"Where backups are found",
             "Chatreviver lists the backups in Library/Application Support/MobileSync/Backup under your home folder "
             "(~/Library/Application Support/MobileSync/Backup); pick one from the list at the top of the window. "
             "Copy a backup made on another computer into that folder to read it here."},
            {"Connecting a device",
             "Unlock the device and plug it in with its USB cable. When it asks \u201cTrust This Computer?\u201d, tap "
             "Trust and enter the passcode. On Linux the usbmuxd service talks to the device; the usbmuxd package "
             "starts it when a device is plugged in. Chatreviver then backs the device up into a folder of its own "
             "under MobileSync/Backup and shows what it finds."},
            {"Deleted records",
             "When an app deletes a contact or a message, its bytes often stay in the free space of the database "
             "until something overwrites them. Chatreviver carves such records out of the databases' free space "
             "and shows them in red beside the live ones. The sooner you look after a loss, the more remains."},
            {"Export formats",
             "Tick the records you want and press Export, then choose the kind of file: .txt holds plain text, one "
             "record after another; .xml holds the same fields as tagged elements; .xls is an Excel workbook with "
             "one row per record; .vcf holds the contacts as vCards for any address book. For chats, the photos, "
             "videos and voice notes of the ticked chats are copied into a folder named \u201cPelmora Chatreviver "
             "Media\u201d beside the export file."},
        };
    case 2:
        return {{"", "If you initially denied WhatsApp access to your phone's contacts,you can enable it again on the "
                     "device: open Settings, then Privacy, then Contacts, and switch WhatsApp on. WhatsApp then shows "
                     "your contacts' names instead of their numbers."},
                {"", "Chatreviver names each chat after the matching contact of the same backup; a chat whose number "
                     "is not in the address book shows the number itself."}};
    case 3:
        return {{"", "Firstly, it is truly cross platform, available on iOS, Android,Windows Phone, BlackBerry and "
                     "on the web, so you can write to your friends whatever phone they use. It works over any data "
                     "connection or Wi-Fi, sends photos, videos and voice notes at no extra cost, and group chats "
                     "hold many people at once."},
                {"", "Its history is kept in the phone's own backup, which is where Chatreviver finds it."}};
    case 4:
        return {{"", "On rare occasion, you may encounter issues sending or receiving messages,photos or voice "
                     "notes. Check that the phone has a working data connection or Wi-Fi, that WhatsApp is up to "
                     "date and that the phone's date and time are right; then restart the phone."},
                {"", "A message that could not be sent keeps its mark in the chat and can be sent again once the "
                     "connection is back."}};
    case 5:
        return {{"", "Choose 'Conversation Settings' in the Settings menu and tap 'Chat Wallpaper' to pick a picture "
                     "from your library, a plain colour or the default wallpaper."},
                {"", "The wallpaper is a setting of the phone only: Chatreviver shows every chat on a plain page, "
                     "incoming messages on the left and your own on the right."}};
    case 6:
        // The media folder's name also appears under the export formats of answer 1, so both texts
        // have to change together.
        return {{"", "The images and videos that you're sent in WhatsApp chats remain stored in WhatsApp's own "
                     "folder on the phone and go into its backup, even when they are not saved to the photo library."},
                {"", "To keep copies on your computer, tick the chats in Chatreviver and export them: the photos, "
                     "videos and voice notes of the ticked chats are copied into a folder named \u201cPelmora "
                     "Chatreviver Media\u201d beside the export file. Double-click a photo in a chat to open it, or "
                     "right-click it and choose \u201cExport to\u201d to save it into a folder of your choice."}};
    case 7:
        return {{"", "It's possible to set your own WhatsApp profile picture, by going into Settings and tapping "
                     "your name, then the picture at the top. Choose a photo from your library or take a new one, "
                     "move and scale it into the circle, and confirm."}};
    case 8:
        return {{"", "Don't settle for just sending text messages through WhatsApp: you should also try photos, "
                     "videos, voice notes, your location and contact cards. Tap the + beside the message field to "
                     "share them, or hold the microphone to record a voice note."},
                {"", "Chatreviver shows photos and videos inside the chat bubbles and plays voice notes in place."}};
    case 9:
        return {{"", "The status feature in WhatsApp is a real time indication of what you are doing or how you "
                     "feel. Set it in Settings under your name: pick one of the suggestions or write your own, and "
                     "change it as often as you like."}};
    case 10:
        return {{"", "With the Broadcast Message feature you can send a message to several of your contacts at once "
                     "without making a group: each of them receives it as a private message from you. Open Chats, "
                     "tap Broadcast Lists, then New List, choose the contacts and write your message."},
                {"", "Only contacts who have your number in their own address book receive a broadcast."}};
    case 11:
        return {{"", "Selecting the Settings >> Chat Settings >> Advanced and then set the Last Seen option decides "
                     "who can see when you were last online: everyone, your contacts only, or nobody."},
                {"", "If you hide your own last seen, you cannot see other people's either."}};
    // Numbers outside 1 to 11 give an empty list.
    default:
        return {};
    }
}

}  // namespace

// Lays out answer n in r and returns the height it needs, margins included. With a null painter it
// follows the same steps without drawing, so a measured height agrees with a drawn one. Text is
// not scaled or shortened to fit; the caller has to compare the result with the height of r.
int answerPicture(QPainter* p, const QRect& r, int n)
{
    const int left = 20, right = 24, top = 8, bottom = 16, gap = 10;
    const int width = r.width() - left - right;
    // Size and weight must equal those passed to text() below. Otherwise lines would wrap
    // differently when drawn than when measured, and parts would overlap or leave gaps. The shared
    // `flags` serve the same purpose.
    const QFont body = font(14), heading = font(14, true);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    if (p)
        p->fillRect(r, colour::white);
    int y = r.top() + top;
    for (const AnswerPart& part : answerParts(n)) {
        if (*part.heading) {
            const QString h = QString::fromUtf8(part.heading);
            // The width decides where the heading wraps; the 1000 is just generous room below. The
            // measured height is then used both for the drawing box and for moving y on.
            const int hh = QFontMetrics(heading).boundingRect(QRect(0, 0, width, 1000), flags, h).height();
            if (p)
                text(*p, QRect(r.left() + left, y, width, hh), h, 14, true, colour::accent, flags);
            // A heading is followed by 2 pixels, against the 10 after a part, so it visibly
            // belongs to the text beneath it.
            y += hh + 2;
        }
        const QString t = QString::fromUtf8(part.text);
        const int th = QFontMetrics(body).boundingRect(QRect(0, 0, width, 100000), flags, t).height();
        if (p)
            text(*p, QRect(r.left() + left, y, width, th), t, 14, false, colour::ink, flags);
        y += th + gap;
    }
    // The loop adds a gap after the last part as well, so that gap is exchanged for the bottom
    // margin. One part of 100 pixels in an r at 0 gives y = 8 + 100 + 10 = 118 and a result of 118
    // - 10 + 16 = 124.
    const int needed = y - gap + bottom - r.top();
    // The accent bar runs beside the text without the margins: for a result of 124 it is 124 - 8 -
    // 16 = 100 pixels high. It is drawn last because its length is not known earlier.
    if (p)
        p->fillRect(QRect(r.left(), r.top() + top, 3, needed - top - bottom), colour::accent);
    return needed;
}

}  // namespace pictures
