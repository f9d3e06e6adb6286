#pragma once
// One answer of the tips page. Collapsed (30 high) it shows "+", "Answer:"
// and a one-line teaser; expanded it shows "-" and the whole answer as a
// picture below the "Answer:" line. "+", "-" and a double-click on the row
// switch between the two.
#include "ui_TipsAnswerWidget.h"

#include <QPixmap>
#include <QWidget>

class TipsAnswerWidget : public QWidget, public Ui::Form {
    Q_OBJECT
public:
    explicit TipsAnswerWidget(QWidget* parent = nullptr);
    ~TipsAnswerWidget() override;

    // The teaser shown while collapsed.
    void setText(QString text);
    // The answer picture; its height counts from the next expansion on.
    void setImage(QString path);
    void Init();

    bool isExpanded() const { return m_btnExpand->isHidden(); }

protected slots:
    void OnBtnExpend();
    void OnBtnShrink();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setExpanded(bool expanded);

    int m_imageHeight = 0;
    QPixmap m_pixAnswer;
};
