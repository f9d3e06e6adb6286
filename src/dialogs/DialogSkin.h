#pragma once
// What the picture dialogs and the tips page share: picture paths under the
// resource folder, the window icon and a background that fixes the dialog's
// size.
#include <QString>

class QPixmap;
class QWidget;

namespace DialogSkin {

// The resource folder + "/image/" + name.
QString image(const QString& name);

// Gives the window the program's icon, "/image/ICON.png".
void setIcon(QWidget* window);

// Loads the picture "/image/" + name into a new pixmap owned by the caller
// and fixes the window's size to it (the empty size when it does not load).
QPixmap* fixedBackground(QWidget* window, const QString& name);

// Draws the picture scaled over the whole window; nothing without one.
void paintStretched(QWidget* window, const QPixmap* picture);

} // namespace DialogSkin
