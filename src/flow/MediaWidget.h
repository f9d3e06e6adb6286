#pragma once
// The media cell of a chat bubble: a photo fitted into the cell keeping its
// proportions, a video's still picture under a play icon, or a voice-note
// bar with play and stop buttons, a running time and an animation.
//
// Opening: a photo goes to the desktop only as a private copy
// (FlowMedia::PrivateCopy) whose extension is a known photo type and whose
// content is a picture in a photo format within the display's limit
// (FlowMedia::HoldsPicture); such a picture under another extension opens
// in the program's own preview, anything else not at all. A video
// plays in the program's player window. "Export to" copies the file into a
// folder the user picks (starting in Documents, else the home folder), named
// by its 40-hex backup name and checked extension, never overwriting.
//
// Resources: a video cell reads its still picture (taken at the size it
// draws it) and duration through one media-information handle that it
// closes at once; a voice cell reads its
// duration the same way, opens a player only when played and releases it at
// stop or completion; all voice cells of a direction share one animation,
// running while any of them plays. A chat of any length thus holds no
// descriptor for a cell that is not playing.
//
// Threads: GUI thread only.
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QAction;
class QImageButton;
class QLabel;
class QMenu;
class QMovie;
class QTimer;

class MediaWidget : public QWidget {
    Q_OBJECT
public:
    explicit MediaWidget(QWidget* parent = nullptr);
    ~MediaWidget() override;

    // type 1 photo, 2 video, 3 voice note; name "/" + 40 hex digits, the
    // file in QIAnyUtil::s_BackupPath (flat or two-level); ext with its dot.
    void setContent(int type, std::string name, QString ext);

    bool isPlaying() const { return m_player != nullptr; }
    // Playing, or waiting in its folder dialog: the bubble must stay.
    bool isBusy() const { return isPlaying() || m_inDialog; }
    int type() const { return m_type; }
    QString path() const { return m_strPath; }
    const QImage& thumbnail() const { return m_thumbnail; }
    QLabel* timeLabel() const { return m_labelTime; }
    QLabel* movieLabel() const { return m_labelMovie; }
    QImageButton* playButton() const { return m_btnPlay; }
    QImageButton* stopButton() const { return m_btnStop; }
    QMenu* menu() const { return m_menu; }
    QAction* openAction() const { return m_actionOpen; }
    QAction* exportAction() const { return m_actionExport; }
    bool pointerIn() const { return m_mouseIn != 0; }
    // The time point (whole seconds) the still picture was asked for; -1
    // before a video set-up.
    int stillTime() const { return m_stillTime; }

    // Where a picture of pw x ph is drawn in a cell of w x h (1-pixel
    // border, proportions kept, centred).
    static QRect PhotoRect(QSize picture, QSize cell);

    // How a video is played: by default the player window
    // (QVideoPlayerWidget::GetPlayer, PlayVideoFile, show). Tests replace it;
    // an empty function restores the player window.
    using VideoOpener = std::function<void(const QString& path)>;
    static void SetVideoOpener(VideoOpener opener);

public slots:
    void PlayFinished();
    void PlayMusic();
    void OnOpenAction();
    void OnConvertAction();
    void UpdateTime();
    void setIsCome(bool flag);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetUpPhoto();
    void SetUpVideo();
    void SetUpVoice();
    void OpenPhoto();
    void PlayVideo();
    void ReleasePlayer();
    void LoadPhoto();

    int m_type = -1;
    QString m_strPath;
    QString m_strExt;
    QString m_name;
    QString m_strImage;
    QImage m_thumbnail;
    QString m_strDefaultImage;
    QString m_strPlayImage;
    int m_mouseIn = 0;
    QMenu* m_menu = nullptr;
    QAction* m_actionExport = nullptr;
    QAction* m_actionOpen = nullptr;
    QImageButton* m_btnPlay = nullptr;
    QImageButton* m_btnStop = nullptr;
    QLabel* m_labelTime = nullptr;
    QLabel* m_labelMovie = nullptr;
    QMovie* m_movie = nullptr;  // shared, not owned
    void* m_player = nullptr;
    QTimer* m_timer = nullptr;
    bool m_isCome = false;
    bool m_inDialog = false;
    uint64_t m_duration = 0;  // seconds
    int m_stillTime = -1;
    bool m_photoLoaded = false;
    QPixmap m_photo;
    QSize m_photoSize;
};
