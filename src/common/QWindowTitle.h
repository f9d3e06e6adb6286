#pragma once
// A skinned title bar for a window that draws its own frame: a background
// picture, the title picture, five picture buttons at the right (About, Set,
// Min, Max, Close) and a separator line left of them. It acts on no window
// itself: it reports button clicks, double-clicks (as Max) and drags (the
// position the holding window's top-left corner has to move to) as signals.
// Its pictures are composed from the resource folder.
#include "ui_QWindowTitle.h"

#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QWindowTitle : public QWidget, public Ui::QWindowTitle {
    Q_OBJECT
public:
    explicit QWindowTitle(QWidget* parent = nullptr);
    ~QWindowTitle() override;

    // Replaces the background and resizes the bar to it (0 x 0 when the file
    // does not load). Returns true.
    bool setBackgroundImage(QString path);

    // Hide one button for good; the layout closes the gap.
    void setBtnCloseHidden();
    void setBtnMinHidden();
    void setBtnMaxHidden();
    void setBtnAboutHidden();
    void setBtnSetHidden();

signals:
    void emitOnbtnClose();
    void emitOnbtnMax();
    void emitOnbtnMin();
    void emitOnbtnAbout();
    void emitOnbtnSet();
    void emitMove(int x, int y);

public slots:
    void OnbtnSet();
    void OnbtnAbout();

protected slots:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void InitButton();
    void initConnect();

    QPixmap m_background;
    QPixmap m_titlePicture;
    bool m_pressed = false;
    QPoint m_pressOffset;
};
