/*
 * Lays out the about box in its constructor, at fixed positions over a background that also sets
 * the dialog's size. After that it only repaints the background and closes on OK.
 */
#include "src/dialogs/AboutDialog.h"

#include "src/common/OutsideLinks.h"
#include "src/dialogs/DialogSkin.h"

#include <QLabel>
#include <QPixmap>

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    DialogSkin::setIcon(this);
    setWindowTitle(QStringLiteral("About"));
    m_bgPixmap = DialogSkin::fixedBackground(this, QStringLiteral("BG_about.png"));
    m_labLink = new QLabel(QStringLiteral("<a href='" RR_HOME_URL "'>" RR_HOME_TEXT "</a>"), this);
    ui.label->setText(QStringLiteral("Pelmora Free Chatreviver"));
    m_labLink->setOpenExternalLinks(true);
    // No layout manages this label, so it has to be sized to its text here.
    m_labLink->adjustSize();
    m_labLink->move(114, 240);
    ui.m_btnOK->setBtnImage(DialogSkin::image(QStringLiteral("btn_OK.png")));
    connect(ui.m_btnOK, &QPushButton::clicked, this, &AboutDialog::CloseWindow);
    ui.label_2->setText(QStringLiteral("Version 1.3.0.0 Date 2015-3-31"));
    ui.label->move(60, 190);
    ui.label_2->move(60, 215);
    ui.label_3->move(60, 240);
    // Needs the width fixed by the background and the button's picture already set: a dialog 400
    // wide with a button 80 wide gives x = 160.
    ui.m_btnOK->move((width() - ui.m_btnOK->width()) / 2, 380);
}

AboutDialog::~AboutDialog()
{
    // The pixmap has no parent to free it. The label has one, but deleting it here takes it out of
    // the dialog's children, so it is not freed twice.
    delete m_bgPixmap;
    m_bgPixmap = nullptr;
    delete m_labLink;
    m_labLink = nullptr;
}

void AboutDialog::CloseWindow()
{
    close();
}

void AboutDialog::paintEvent(QPaintEvent*)
{
    DialogSkin::paintStretched(this, m_bgPixmap);
}
