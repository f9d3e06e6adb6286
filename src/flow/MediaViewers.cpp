// The program's own viewers the media cells use when no test has replaced
// them: the player window for videos and one preview window for pictures
// that may not go to the desktop.
#include "src/common/QPreviewImageCtrl.h"
#include "src/VideoPlayer/QVideoPlayerWidget.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QScreen>

void PlayInPlayerWindow(const QString& path)
{
    QVideoPlayerWidget* player = QVideoPlayerWidget::GetPlayer();
    player->PlayVideoFile(path);
    player->show();
}

void ShowInPreviewWindow(const QString& path)
{
    static QPointer<QPreviewImageCtrl> window;
    if (!window) {
        window = new QPreviewImageCtrl(nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->SetShowStyle(PREVIEW_KEEP_RATIO);
    }
    // The picture at its size, but within two thirds of the screen.
    QSize size = QImageReader(path).size();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize bound = screen ? screen->availableSize() * 2 / 3 : QSize(800, 600);
    if (!size.isValid())
        size = bound;
    window->resize(size.boundedTo(bound).expandedTo(QSize(64, 64)));
    window->SetImage(path);
    window->show();
    window->raise();
}
