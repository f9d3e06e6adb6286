#pragma once
// One question of the tips page: its number over a small picture and the
// text "Question: " followed by the question, on a grey band 30 high.
#include "ui_TipsQuestionWidget.h"

#include <QPixmap>
#include <QWidget>

class TipsQuestionWidget : public QWidget, public Ui::TipsQuestionWidget {
    Q_OBJECT
public:
    explicit TipsQuestionWidget(QWidget* parent = nullptr);
    ~TipsQuestionWidget() override;

    void setQuestion(int number, QString text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_pixBackground;
};
