#pragma once
// The tips page: a header strip along the top and the list of the eleven
// questions and answers below it.
#include "ui_WidgetforTip.h"

#include <QPixmap>
#include <QWidget>

class WidgetforTip : public QWidget, public Ui::WidgetforTip {
    Q_OBJECT
public:
    explicit WidgetforTip(QWidget* parent = nullptr);
    ~WidgetforTip() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_pixHeader;
};
