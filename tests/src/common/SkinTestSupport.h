#pragma once
// Shared pieces of the skinned-widget tests: one application object for the
// whole run, pictures of flat colours written into a scratch folder, and
// pixel sampling of a widget's own rendering.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

namespace skintest {

// The four frame colours of a test strip: normal, hover, pressed, disabled.
extern const QList<QColor> kFrameColours;

// A scratch folder that lives for the whole test run.
QString scratch();

// Writes a picture of `size` filled with `colour` and returns its path; a
// `name` starting with "/" is a full path, any other lies in scratch().
QString flatPicture(const QString& name, QSize size, QColor colour);
// Writes a strip of four frames, each `frame` large, in kFrameColours.
QString stripPicture(const QString& name, QSize frame);
// A path under the scratch folder where no file exists.
QString missingPicture();

// The colour of the widget's rendering at `at` (grab(), so children show).
QColor pixelAt(QWidget& w, QPoint at);

} // namespace skintest

namespace skintest {

// Writes a GIF89a of `size` whose frames are flat in `frames` (at most four
// colours), each shown for `delayCs` hundredths of a second; it loops for
// ever unless `loop` is false (then it plays once).
QString gifPicture(const QString& name, QSize size, const QList<QColor>& frames, int delayCs, bool loop = true);

// Points the program's resource folder at a fresh scratch folder with an
// image/ (and image/pic/) inside and returns its image folder.
QString freshResourceFolder();

// Sends a mouse event at `local`; a move carries `held` as the buttons down.
void sendMouse(QWidget& w, QEvent::Type type, QPoint local, Qt::MouseButtons held = Qt::LeftButton);
// Sends a move to the screen position `global` with the left button held.
void sendMoveToGlobal(QWidget& w, QPoint global);

} // namespace skintest
