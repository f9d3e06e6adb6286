#pragma once
// A dialog that draws one picture at its top-left corner and takes the
// picture's size. The dragging by the top strip is an option that stays off
// unless a subclass switches it on.
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QString>

class QImageDialog : public QDialog {
    Q_OBJECT
public:
    explicit QImageDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~QImageDialog() override;

    // Loads the file at `path` in place of the earlier picture and fixes the
    // dialog's size to it (0 x 0 when the file does not load). Returns true.
    bool SetImageBackgroud(QString path);

    QString GetApplicationPath() const { return s_strAppPath; }

    static QString s_strAppPath;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

    bool m_movable = false;

private:
    QImage m_picture;
    QPoint m_pressOffset;
    bool m_pressed = false;
};
