/*
 * Shows one photo, video or voice note of a chat and opens or plays it. setContent finds the file
 * and prepares the cell for its kind; paintEvent draws it and decodes a photo at the first paint.
 * Clicks and the menu lead to OpenPhoto, PlayVideo or PlayMusic. PlayMusic creates the player and
 * starts the timer, UpdateTime follows the note to its end, and ReleasePlayer gives back the
 * player and the cell's share in the animation. setIsCome has to come before setContent, which
 * picks the animation by direction.
 */
#include "src/flow/MediaWidget.h"

#include "platform/media/MediaPlayer.h"
#include "src/common/QIAnyUtil.h"
#include "src/common/QImageButton.h"
#include "src/flow/FlowLog.h"
#include "src/flow/FlowMedia.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {

QString Resource(const char* name)
{
    return QIAnyUtil::getResourcePath() + QLatin1String(name);
}

// The program's own pictures, loaded once each.
const QPixmap& Picture(const QString& path)
{
    // A picture that fails to load is kept as a null pixmap, so the disk is not tried again at
    // every paint.
    static QHash<QString, QPixmap> cache;
    auto found = cache.find(path);
    if (found == cache.end())
        found = cache.insert(path, QPixmap(path));
    return found.value();
}

// One animation per direction for every voice cell, running while at least
// one cell of that direction plays. The application owns them.
struct SharedMovie {
    // Null until a cell first asks for it, and again after the application object has destroyed
    // it.
    QMovie* movie = nullptr;
    // The number of cells of this direction that hold a player.
    int playing = 0;
};

SharedMovie& Movie(bool incoming)
{
    static SharedMovie movies[2];
    SharedMovie& shared = movies[incoming ? 1 : 0];
    if (!shared.movie) {
        shared.movie = new QMovie(Resource(incoming ? "/image/left.gif" : "/image/voice.gif"),
                                  QByteArray(), QCoreApplication::instance());
        // The application may go before the last cell does. Clearing the entry leaves no dangling
        // pointer here, and UseMovie then ignores a cell that still holds the old one.
        QObject::connect(shared.movie, &QObject::destroyed, [&shared] {
            shared.movie = nullptr;
            shared.playing = 0;
        });
    }
    return shared;
}

// Called with +1 when a cell gets a player and -1 when it gives it up. Two incoming notes make 2;
// when the first ends the count is 1 and the movie runs on, and the second brings it to 0 and
// stops it.
void UseMovie(QMovie* movie, bool incoming, int delta)
{
    SharedMovie& shared = Movie(incoming);
    // The cell's pointer is only compared here; it is used further down once it is known to be the
    // live movie.
    if (!movie || shared.movie != movie)
        return;
    shared.playing = std::max(0, shared.playing + delta);
    if (shared.playing > 0 && movie->state() != QMovie::Running)
        movie->start();
    else if (shared.playing == 0)
        movie->stop();
}

MediaWidget::VideoOpener& Opener()
{
    static MediaWidget::VideoOpener opener;
    return opener;
}

} // namespace

// Defined in both MediaVideoPlayer.cpp and MediaViewers.cpp, so a program can link just one of the
// two.
void PlayInPlayerWindow(const QString& path);

MediaWidget::MediaWidget(QWidget* parent) : QWidget(parent)
{
    m_menu = new QMenu(this);
    m_actionExport = new QAction(this);
    m_actionOpen = new QAction(this);
    m_actionExport->setText(QStringLiteral("Export to"));
    m_actionOpen->setText(QStringLiteral("Open"));
    m_menu->addAction(m_actionOpen);
    m_menu->addAction(m_actionExport);
    // The menu is the same for all kinds; OnOpenAction looks at m_type when the entry is chosen.
    connect(m_actionOpen, &QAction::triggered, this, &MediaWidget::OnOpenAction);
    connect(m_actionExport, &QAction::triggered, this, &MediaWidget::OnConvertAction);
}

MediaWidget::~MediaWidget()
{
    if (m_timer)
        m_timer->stop();
    // The timer, labels and buttons are child objects and go by themselves. The player is not, and
    // its share in the animation must be given back as well.
    ReleasePlayer();
}

// Holds for cells that already exist too, because PlayVideo asks for the opener at the moment of
// playing.
void MediaWidget::SetVideoOpener(VideoOpener opener)
{
    Opener() = std::move(opener);
}

void MediaWidget::setIsCome(bool flag)
{
    m_isCome = flag;
}

// Meant for one call per cell: a second would add another set of voice controls and keep a photo
// that was already loaded.
void MediaWidget::setContent(int type, std::string name, QString ext)
{
    m_strExt = ext;
    m_type = type;
    // Kept without the slash because OnConvertAction builds the exported file's name from it.
    m_name = QString::fromStdString(!name.empty() && name[0] == '/' ? name.substr(1) : name);
    m_strPath = FlowMedia::ResolveMediaName(name, QIAnyUtil::s_BackupPath);
    switch (type) {
    case FlowMedia::KindPhoto:
        SetUpPhoto();
        break;
    case FlowMedia::KindVideo:
        SetUpVideo();
        break;
    case FlowMedia::KindVoice:
        SetUpVoice();
        break;
    default:
        break;
    }
}

void MediaWidget::SetUpPhoto()
{
    setToolTip(QStringLiteral("Double click to open"));
    // Only the path is noted here; the file is read at the first paint, so cells that are never
    // painted cost no decoding.
    m_strImage = m_strPath;
    if (m_strPath.isEmpty()) {
        m_strImage = Resource("/image/PHOTO.png");
        qCDebug(lcFlow) << "photo" << "---------none";
    }
    m_strDefaultImage = Resource("/image/PHOTO.png");
}

void MediaWidget::SetUpVideo()
{
    setToolTip(QStringLiteral("Double click to open"));
    m_strImage = Resource("/image/video.png");
    // One information handle for the still and the duration, closed at once.
    void* info = Info_Create(0xFFFFFFFFu);
    Info_Open(info, m_strPath.toUtf8().constData());
    const uint64_t seconds = Info_GetDuration(info) / 1000000u;
    m_duration = seconds;
    // The still is taken a third of the way in: 30 for a video of 90 seconds, 0 for one of 2. A
    // file that cannot be positioned gives its still at 0.
    m_stillTime = Info_CanSeek(info) ? int(seconds / 3) : 0;
    // The still is asked for at the size it is drawn, so a huge video never
    // gives a huge picture.
    const QSize drawn = size() - QSize(2, 2);
    // The cell must have its final size before setContent runs. A cell of 120 x 80 asks for 118 x
    // 78, the area inside the one-pixel border that paintEvent leaves; a cell too small for that
    // asks for nothing.
    const unsigned char* still = drawn.isEmpty()
        ? nullptr
        : Info_GetVideoImage(info, unsigned(m_stillTime), 1, drawn.width(), drawn.height());
    if (still && !FlowMedia::ReadStillPicture(still, drawn.width(), drawn.height(), &m_thumbnail))
        qCDebug(lcFlow) << "video still refused: its header does not match the size asked for";
    // ReadStillPicture has copied the pixels, so m_thumbnail does not need the handle any longer.
    Info_Release(info);
    if (m_strPath.isEmpty())
        qCDebug(lcFlow) << "video" << "--------video-none";
    m_strDefaultImage = Resource("/image/video.png");
}

void MediaWidget::SetUpVoice()
{
    if (m_strPath.isEmpty())
        qCDebug(lcFlow) << "voice" << "--------audio-none";
    setToolTip(QStringLiteral("Double click to open"));
    m_strImage = Resource("/image/icon_say.png");
    m_btnPlay = new QImageButton(this);
    m_btnPlay->setBtnImage(Resource("/image/flow_play.png"));
    m_btnStop = new QImageButton(this);
    m_btnStop->setBtnImage(Resource("/image/btn_stop.png"));
    // Play and stop share one spot, so whoever shows one has to hide the other.
    m_btnPlay->move(30, 10);
    m_btnStop->move(30, 10);
    m_btnStop->hide();
    m_btnPlay->show();
    m_labelTime = new QLabel(this);
    m_labelTime->setTextFormat(Qt::PlainText);
    m_labelTime->setGeometry(50, 10, 100, 15);
    m_labelTime->show();
    m_labelMovie = new QLabel(this);
    m_movie = Movie(m_isCome).movie;
    m_labelMovie->setMovie(m_movie);
    m_labelMovie->move(0, 0);
    m_labelMovie->resize(100, 30);
    m_labelMovie->hide();
    // The duration comes from an information handle closed at once; the
    // player is opened only when the note is played.
    void* info = Info_Create(0xFFFFFFFFu);
    const int opened = m_strPath.isEmpty() ? 0 : Info_Open(info, m_strPath.toUtf8().constData());
    m_duration = opened ? Info_GetDuration(info) / 1000000u : 0;
    Info_Release(info);
    // Leaving here means no timer and no connected buttons; the null m_timer is what tells
    // PlayMusic that the note cannot be played.
    if (!opened) {
        qCDebug(lcFlow) << "Player open file failed!";
        return;
    }
    m_labelTime->setText(FlowMedia::TimeText(m_duration, m_duration));
    connect(m_btnPlay, &QPushButton::clicked, this, &MediaWidget::PlayMusic);
    connect(m_btnStop, &QPushButton::clicked, this, &MediaWidget::PlayFinished);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &MediaWidget::UpdateTime);
}

void MediaWidget::PlayMusic()
{
    // A voice cell whose note could not be read has no timer and plays nothing.
    if (!m_timer)
        return;
    // A player that already exists is used again, so a double-click during playback does not count
    // this cell twice in the shared animation.
    if (!m_player) {
        m_player = Player_Create(MEDIA_WANT_AUDIO);
        if (!Player_Open(m_player, m_strPath.toUtf8().constData())) {
            qCDebug(lcFlow) << "Player open file failed!";
            // Released directly and not through ReleasePlayer, which would give back a share in
            // the animation that has not been taken yet.
            Player_Release(m_player);
            m_player = nullptr;
            return;
        }
        UseMovie(m_movie, m_isCome, +1);
    }
    m_btnStop->show();
    m_btnPlay->hide();
    Player_Play(m_player);
    // Two ticks a second keep the shown second at most about half a second behind.
    m_timer->start(500);
    m_labelMovie->show();
}

void MediaWidget::UpdateTime()
{
    if (!m_player)
        return;
    const uint64_t duration = Player_GetDuration(m_player) / 1000000u;
    const uint64_t played = Player_GetPlayTime(m_player) / 1000000u;
    // A note of 75 seconds shows "00:12" after 12 seconds. When it has completed, the controls
    // return to their state before playing and the label shows the full "01:15".
    if (!Player_IsCompleted(m_player)) {
        m_labelTime->setText(FlowMedia::TimeText(played, duration));
        return;
    }
    m_timer->stop();
    m_btnStop->hide();
    m_btnPlay->show();
    m_labelMovie->hide();
    m_labelTime->setText(FlowMedia::TimeText(duration, duration));
    ReleasePlayer();
}

// Runs when the stop button is clicked; a note that reaches its end by itself is handled in
// UpdateTime.
void MediaWidget::PlayFinished()
{
    if (m_btnStop)
        m_btnStop->hide();
    if (m_btnPlay)
        m_btnPlay->show();
    if (m_player) {
        Player_Stop(m_player);
        // m_timer cannot be null here, because PlayMusic creates no player without it.
        m_timer->stop();
        UpdateTime();
        // UpdateTime has already released the player if it reported completion. ReleasePlayer
        // returns at once on null, so the animation is still given back only once.
        ReleasePlayer();
    }
    if (m_labelMovie)
        m_labelMovie->hide();
}

void MediaWidget::ReleasePlayer()
{
    if (!m_player)
        return;
    Player_Release(m_player);
    m_player = nullptr;
    // Matches the +1 in PlayMusic; the null check above makes repeated calls harmless to the
    // count.
    UseMovie(m_movie, m_isCome, -1);
}

void MediaWidget::OnOpenAction()
{
    switch (m_type) {
    case FlowMedia::KindPhoto:
        OpenPhoto();
        break;
    case FlowMedia::KindVideo:
        PlayVideo();
        break;
    case FlowMedia::KindVoice:
        PlayMusic();
        break;
    default:
        break;
    }
}

void MediaWidget::OpenPhoto()
{
    if (m_strPath.isEmpty() || !QFileInfo(m_strPath).isFile())
        return;
    // The desktop gets a private copy of a known photo type whose content
    // is a picture in a photo format; the chat store's extension alone never
    // decides what runs. Only the file's structure is read here: the pixels
    // are decoded by whoever shows the picture.
    const bool known = FlowMedia::IsPhotoExtension(m_strExt);
    // An unknown extension is left off the copy, which then goes to the program's own preview and
    // not to the desktop.
    const QString copy = FlowMedia::PrivateCopy(m_strPath, known ? m_strExt : QString());
    if (copy.isEmpty()) {
        qCWarning(lcFlow) << "photo copy failed; nothing opened";
        return;
    }
    // The copy is examined, not the source, so the file that was checked is the very file that
    // gets opened.
    if (!FlowMedia::HoldsPicture(copy)) {
        qCDebug(lcFlow) << "photo is no picture within the limits; nothing opened";
        QFile::remove(copy);
        return;
    }
    if (known)
        FlowMedia::OpenWithDesktop(copy);
    else
        FlowMedia::ShowPreview(copy);
}

void MediaWidget::PlayVideo()
{
    if (Opener())
        Opener()(m_strPath);
    else
        PlayInPlayerWindow(m_strPath);
}

void MediaWidget::OnConvertAction()
{
    // The dialog's event loop may deliver a new chat or a new source, which
    // deletes this cell: the dialog belongs to the window, and what the copy
    // needs is taken before it opens.
    const QString source = m_strPath;
    const QString fileName = m_name + FlowMedia::CheckedExtension(m_strExt);
    const QPointer<MediaWidget> self(this);
    m_inDialog = true;
    const QString folder =
        FlowMedia::ChooseFolder(window(), QStringLiteral("Save To"), QIAnyUtil::getDialogStartPath());
    // The guarded pointer turns null when the cell is deleted during the dialog. From here on only
    // local values may be used.
    if (self)
        m_inDialog = false;
    if (folder.isEmpty())
        return;
    if (!source.isEmpty() && QFileInfo(source).isFile()) {
        if (!FlowMedia::CopyIntoFolder(source, folder, fileName))
            qCDebug(lcFlow) << "export: the target exists or cannot be written";
    }
    // The chosen folder is opened even when nothing was copied, for instance because the target
    // was already there.
    FlowMedia::OpenWithDesktop(folder);
}

// Fits the picture into the cell inside a one-pixel border, keeping its proportions and centring
// it. In a cell of 102 x 82, a picture of 200 x 100 fills the width and gets (1, 16, 100 x 50);
// one of 100 x 200 fills the height and gets (31, 1, 40 x 80).
QRect MediaWidget::PhotoRect(QSize picture, QSize cell)
{
    const int w = cell.width();
    const int h = cell.height();
    const int pw = picture.width();
    const int ph = picture.height();
    if (pw <= 0 || ph <= 0 || w <= 2 || h <= 2)
        return QRect();
    if (double(pw) / ph <= double(w - 2) / (h - 2)) {
        const int fitted = int(double((h - 2) * pw) / ph);
        return QRect(((w - 2) - fitted) / 2 + 1, 1, fitted, h - 2);
    }
    const int fitted = int(double((w - 2) * ph) / pw);
    return QRect(1, ((h - 2) - fitted) / 2 + 1, w - 2, fitted);
}

void MediaWidget::LoadPhoto()
{
    // Set before the attempt, so a photo that cannot be decoded is not tried again at every
    // repaint.
    m_photoLoaded = true;
    CheckedPicture picture = FlowMedia::PhotoPicture(m_strImage);
    const QSize size = picture.size();
    const QRect target = PhotoRect(size, this->size());
    // A picture without a size, or one so thin that it shrinks to zero pixels, ends here; m_photo
    // stays null and paintEvent draws the placeholder.
    if (target.isEmpty())
        return;
    // Decoded once, at the size drawn.
    const QImage image = picture.read(target.size());
    if (image.isNull())
        return;
    m_photo = QPixmap::fromImage(image);
    // The original size is kept next to the reduced pixmap so that paintEvent gets the same
    // rectangle from PhotoRect, free of the rounding in the reduced one.
    m_photoSize = size;
}

void MediaWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    switch (m_type) {
    case FlowMedia::KindVoice:
        painter.drawPixmap(QRect(2, 2, 15, 26), Picture(m_strImage));
        return;
    case FlowMedia::KindPhoto:
        if (!m_photoLoaded)
            LoadPhoto();
        if (!m_photo.isNull())
            painter.drawPixmap(PhotoRect(m_photoSize, size()), m_photo);
        else
            painter.drawPixmap(QRect(0, 0, w, h), Picture(m_strDefaultImage));
        return;
    default:
        break;
    }
    // Reached by videos and by types without a case above. The order builds the layers: the
    // background, the icon inside the border, the still over it and the play button on top.
    painter.drawPixmap(QRect(0, 0, w, h), Picture(m_strDefaultImage));
    painter.drawPixmap(QRect(1, 1, w - 2, h - 2), Picture(m_strImage));
    if (!m_thumbnail.isNull())
        painter.drawImage(QRect(1, 1, w - 2, h - 2), m_thumbnail);
    m_strPlayImage = Resource("/image/video_play.png");
    const QPixmap& strip = Picture(m_strPlayImage);
    // The strip is cut into quarters, the second for the normal state and the third while the
    // pointer is over the cell. A strip 220 wide is read from x = 55 or from x = 110.
    const int quarter = strip.width() / 4;
    const int from = m_mouseIn ? 2 * quarter : quarter;
    painter.drawPixmap(QRect(QPoint(39, 13), QPoint(93, 67)), strip,
                       QRect(QPoint(from, 0), QPoint(from + quarter, strip.height() - 1)));
}

void MediaWidget::mousePressEvent(QMouseEvent* event)
{
    // Accepting the event keeps it from being passed on to the parent widget.
    event->accept();
    if (event->button() == Qt::RightButton) {
        m_menu->popup(event->globalPos());
        return;
    }
    // A video starts at the press of any button but the right one, which is why
    // mouseDoubleClickEvent has no branch for it.
    if (m_type == FlowMedia::KindVideo)
        PlayVideo();
}

void MediaWidget::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void MediaWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    qCDebug(lcFlow) << "double---clicked::";
    if (m_type == FlowMedia::KindPhoto)
        OpenPhoto();
    else if (m_type == FlowMedia::KindVoice)
        PlayMusic();
}

void MediaWidget::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    // Only the video cell changes its look under the pointer: paintEvent picks the quarter of the
    // play strip by m_mouseIn.
    if (m_type == FlowMedia::KindVideo) {
        m_mouseIn = 1;
        repaint();
    }
}

void MediaWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_type == FlowMedia::KindVideo) {
        m_mouseIn = 0;
        repaint();
    }
}
