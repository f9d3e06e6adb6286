#pragma once
// A widget that paints one picture stretched over its whole area, or nothing
// (what lies behind shows through). Base of the result pages and used as a
// plain picture panel.
//
// Ownership: a picture loaded by SetImageBackgroud belongs to the widget; one
// handed in by setImageback belongs to the caller when `callerKeeps` is true
// (the caller keeps it alive while it is shown) and to the widget when false.
// The widget frees only pictures of its own, when replaced and on destruction.
#include <QImage>
#include <QString>
#include <QWidget>

class QImageWidget : public QWidget {
    Q_OBJECT
public:
    explicit QImageWidget(QWidget* parent = nullptr);
    ~QImageWidget() override;

    // Loads the file at `path` as the widget's own picture; with `fixSize`
    // the widget's size is fixed to the picture's (0 x 0 when the file does
    // not load), otherwise the picture is stretched over the layout's size.
    // Repaints at once; always returns true.
    bool SetImageBackgroud(QString path, bool fixSize);
    // Paints `picture` from now on (null: no picture); the size is kept.
    void setImageback(QImage* picture, bool callerKeeps);

    // The dragging option: while on, a press and move carries the widget's
    // top-left corner to the pointer's global position.
    void SetGrabEnable(bool on) { m_grabEnabled = on; }
    bool GetGrabEnable() const { return m_grabEnabled; }

    // The application's folder followed by "/", filled by the first widget.
    QString GetApplicationPath() const { return s_strAppPath; }

    static QString s_strAppPath;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void replacePicture(QImage* picture, bool callerKeeps);

    QImage* m_picture = nullptr;
    bool m_dragging = false;
    bool m_grabEnabled = false;
    bool m_callerKeeps = false;
};
