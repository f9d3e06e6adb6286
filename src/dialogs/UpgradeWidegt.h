#pragma once
// The dialog behind the all-data button: one advertising picture for the
// maker's fuller data-recovery product and a Cancel button that hides it.
// Built once and shown again on every click.
#include "ui_UpgradeWidegt.h"

#include <QDialog>

class QPixmap;

class UpgradeWidegt : public QDialog {
    Q_OBJECT
public:
    explicit UpgradeWidegt(QDialog* parent = nullptr);
    ~UpgradeWidegt() override;

    Ui_UpgradeWidegt ui;

protected slots:
    void OnBtnCancel();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Init();

    QPixmap* m_bgPixmap = nullptr;
};
