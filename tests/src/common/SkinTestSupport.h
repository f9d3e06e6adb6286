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

// Writes a picture of `size` filled with `colour` and returns its path.
QString flatPicture(const QString& name, QSize size, QColor colour);
// Writes a strip of four frames, each `frame` large, in kFrameColours.
QString stripPicture(const QString& name, QSize frame);
// A path under the scratch folder where no file exists.
QString missingPicture();

// The colour of the widget's rendering at `at` (grab(), so children show).
QColor pixelAt(QWidget& w, QPoint at);

} // namespace skintest
