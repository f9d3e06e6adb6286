#pragma once
// Previews one picture file: a still picture is loaded once and drawn; a GIF
// (told by its signature, whatever its name) is played frame by frame by a
// timer of the widget's own that follows the movie's frame delays. Three
// drawing styles: natural size (the widget takes the picture's size), fitted
// keeping the aspect ratio and centred, or stretched. A file that does not
// load, or a GIF whose first frame does not decode, shows nothing and runs
// no timer.
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

class QMovie;

enum tagPreviewImageStyle {
    PREVIEW_NATURAL_SIZE = 0,
    PREVIEW_KEEP_RATIO = 1,
    PREVIEW_STRETCH = 2,
};

class QPreviewImageCtrl : public QWidget {
    Q_OBJECT
public:
    explicit QPreviewImageCtrl(QWidget* parent = nullptr);
    ~QPreviewImageCtrl() override;

    // Shows the file at `path`; the same path as the last one does nothing.
    void SetImage(QString path);
    // Both take effect at the next painting.
    void SetShowStyle(tagPreviewImageStyle style);
    void SetEnableDynamic(bool enable);
    // Whether a usable picture (both sides non-zero) is shown.
    bool GetEffective();
    // Whether the file starts with a GIF87a or GIF89a signature.
    static bool isDynamic(QString path);
    // Loads the picture (and the movie of a GIF); true when a picture was made.
    bool LoadPreviewImage(QString path);
    // Adjusts `rect` (starting at 0, 0, 0 x 0) to where the picture goes.
    void GetDrawRect(QRect& rect);

protected:
    void paintEvent(QPaintEvent* e) override;

private slots:
    void OnTimer();

private:
    std::unique_ptr<QPixmap> m_pixmap;
    QString m_path;
    QTimer m_timer; // a child too, so it can be found and watched
    bool m_isDynamic = false;
    tagPreviewImageStyle m_showStyle = PREVIEW_NATURAL_SIZE;
    std::unique_ptr<QMovie> m_movie;
    bool m_enableDynamic = true;
};
