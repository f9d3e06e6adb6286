#pragma once
// Shared by the page and dialog tests: the application object, a temporary
// resource folder holding pictures of known flat colours, a catcher for the
// addresses handed to the desktop and a click on a label's link.
#include "src/common/QIAnyUtil.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace pagetest {

inline QApplication* app()
{
    static int argc = 1;
    static char arg0[] = "pagetest";
    static char* argv[] = {arg0, nullptr};
    static QApplication* instance = [] {
        auto* a = new QApplication(argc, argv);
        QIAnyUtil::getResourcePath(); // fixes the computed value once
        return a;
    }();
    return instance;
}

// A resource folder of the test's own: getResourcePath() returns it while
// the object lives.
class Resources {
public:
    Resources()
    {
        app();
        m_saved = QIAnyUtil::s_resourcePath;
        QDir().mkpath(m_dir.path() + QStringLiteral("/image/header"));
        QIAnyUtil::s_resourcePath = m_dir.path();
    }
    ~Resources() { QIAnyUtil::s_resourcePath = m_saved; }

    QString path() const { return m_dir.path(); }

    // Writes "/image/" + name: a w x h picture of one colour.
    void flat(const QString& name, int w, int h, QColor colour) const
    {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(colour);
        image.save(m_dir.path() + QStringLiteral("/image/") + name, "PNG");
    }
    // A picture of three bands across: the first `left` columns, the middle
    // and the last `right` columns each in its own colour.
    void bands(const QString& name, int w, int h, int left, int right, QColor a, QColor b, QColor c) const
    {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(b);
        QPainter painter(&image);
        painter.fillRect(0, 0, left, h, a);
        painter.fillRect(w - right, 0, right, h, c);
        painter.end();
        image.save(m_dir.path() + QStringLiteral("/image/") + name, "PNG");
    }

private:
    QTemporaryDir m_dir;
    QString m_saved;
};

// Catches every address handed to QDesktopServices::openUrl.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override
    {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

inline void sendClick(QWidget* widget, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Clicks along the label's middle line, left to right, until the link
// opens; true when it did.
inline bool clickLink(QLabel* label, UrlCatcher& catcher)
{
    const int before = catcher.urls.size();
    for (int x = 1; x < label->width(); x += 3) {
        sendClick(label, QPoint(x, label->height() / 2));
        if (catcher.urls.size() > before)
            return true;
    }
    return false;
}

// Runs `action` once the dialog's modal loop runs, then exec()s it; a
// watchdog ends a dialog that the action failed to close. Returns whether
// the dialog ended by itself.
template <class Dialog>
bool execDriven(Dialog& dialog, std::function<void()> action)
{
    bool forced = false;
    QTimer::singleShot(0, &dialog, action);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &dialog, [&] {
        forced = true;
        dialog.done(0);
    });
    watchdog.start(5000);
    dialog.exec();
    return !forced;
}

inline int countColumns(const QImage& image, int row, QColor colour)
{
    int n = 0;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, row) == colour)
            ++n;
    return n;
}

} // namespace pagetest
