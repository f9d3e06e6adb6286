/*
 * Owns the background picture that Init fetches through DialogSkin: paintEvent hands it back to
 * DialogSkin for drawing at each repaint, and the destructor deletes it. Cancel just hides the
 * dialog, so the picture is not loaded again for the next showing.
 */
#include "src/dialogs/UpgradeWidegt.h"

#include "src/dialogs/DialogSkin.h"

#include <QPixmap>

UpgradeWidegt::UpgradeWidegt(QDialog* parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    DialogSkin::setIcon(this);
    ui.m_btnCancel->move(190, 395);
    setWindowTitle(QStringLiteral("Free Chatreviver for Linux"));
    Init();
    connect(ui.m_btnCancel, &QPushButton::clicked, this, &UpgradeWidegt::OnBtnCancel);
}

UpgradeWidegt::~UpgradeWidegt()
{
    delete m_bgPixmap;
    m_bgPixmap = nullptr;
}

void UpgradeWidegt::Init()
{
    m_bgPixmap = DialogSkin::fixedBackground(this, QStringLiteral("upgrade_bg.png"));
    ui.m_btnCancel->setBtnImage(DialogSkin::image(QStringLiteral("btn_Cancel_1.png")));
}

void UpgradeWidegt::OnBtnCancel()
{
    hide();
}

void UpgradeWidegt::paintEvent(QPaintEvent*)
{
    DialogSkin::paintStretched(this, m_bgPixmap);
}
