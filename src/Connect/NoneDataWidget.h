#pragma once
// The page shown in place of the chats or the contacts page when the source
// holds no records of that kind: a header strip, a picture with the sentence
// saying so and a link to the maker's fuller data-recovery product.
#include "ui_NoneDataWidget.h"

#include <QWidget>

class NoneDataWidget : public QWidget, public Ui_NoneDataWidget {
    Q_OBJECT
public:
    explicit NoneDataWidget(QWidget* parent = nullptr);
    ~NoneDataWidget() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
