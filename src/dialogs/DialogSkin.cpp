/*
 * Gives dialogs their common look through free functions that keep no state and build each picture
 * path with image().
 */
#include "src/dialogs/DialogSkin.h"

#include "src/common/QIAnyUtil.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace DialogSkin {

QString image(const QString& name)
{
    return QIAnyUtil::getResourcePath() + QStringLiteral("/image/") + name;
}

void setIcon(QWidget* window)
{
    window->setWindowIcon(QIcon(image(QStringLiteral("ICON.png"))));
}

QPixmap* fixedBackground(QWidget* window, const QString& name)
{
    auto* picture = new QPixmap(image(name));
    window->setFixedSize(picture->size());
    return picture;
}

// To be called from the window's own paintEvent, as Qt lets a QPainter draw on a widget only
// there.
void paintStretched(QWidget* window, const QPixmap* picture)
{
    if (!picture || picture->isNull())
        return;
    QPainter painter(window);
    painter.drawPixmap(window->rect(), *picture);
}

} // namespace DialogSkin
