#pragma once
// The scrolling list of the tips page: eleven questions, each followed by
// its answer row, over a white content with the flat scroll bar.
#include "ui_TipsWidget.h"

#include <QScrollArea>

class TipsWidget : public QScrollArea, public Ui::TipsWidget {
    Q_OBJECT
public:
    explicit TipsWidget(QWidget* parent = nullptr);
    ~TipsWidget() override;

    void Init();
};
