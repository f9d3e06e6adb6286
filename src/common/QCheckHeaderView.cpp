/*
 * Draws a table header from pictures and keeps one check box over its first column. The setters
 * load the pictures, the mouse handlers note which section is held down, and paintSection combines
 * that state with the sort indicator and the model's header text. Without a background picture the
 * painting falls back to QHeaderView.
 */
#include "src/common/QCheckHeaderView.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>

// A picture counts only when it loaded with a real width.
static bool loadPicture(QPixmap& into, const QString& path)
{
    into = QPixmap(path);
    // A failed load also drops the picture held before, so isNull() is the one test the painting
    // needs.
    if (into.isNull() || into.width() == 0) {
        into = QPixmap();
        return false;
    }
    return true;
}

QCheckHeaderView::QCheckHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
    , m_textColor(0, 0, 0)
    , m_checkBox(new QCheckBox(this))
{
    m_checkBox->setFocusPolicy(Qt::NoFocus);
    m_checkBox->move(3, 5);
    m_checkBox->show();
    // clicked() comes from the user's clicks and not from setCheckState(), so a state set from
    // code does not come back as checkChange.
    connect(m_checkBox, &QCheckBox::clicked, this, &QCheckHeaderView::OnClickCheck);
}

QCheckHeaderView::~QCheckHeaderView() = default;

bool QCheckHeaderView::setBackgroundImage(QString path)
{
    if (!loadPicture(m_background, path))
        return false;
    setFixedHeight(m_background.height());
    m_checkBox->move(3, (m_background.height() - m_checkBox->height()) / 2);
    return true;
}

bool QCheckHeaderView::setSlipImage(QString path)
{
    return loadPicture(m_separator, path);
}

bool QCheckHeaderView::setSelBackgroundImage(QString path)
{
    return loadPicture(m_selBackground, path);
}

bool QCheckHeaderView::setOrderFlagsImage(QString path)
{
    // Cleared first so that a failed load leaves neither arrow.
    m_flagDown = QPixmap();
    if (!loadPicture(m_flagUp, path))
        return false;
    m_flagDown = QPixmap::fromImage(m_flagUp.toImage().mirrored(false, true));
    if (m_flagDown.isNull()) {
        m_flagUp = QPixmap();
        return false;
    }
    return true;
}

void QCheckHeaderView::setCheckState(Qt::CheckState state)
{
    m_checkBox->setCheckState(state);
}

Qt::CheckState QCheckHeaderView::getCheckState() const
{
    return m_checkBox->checkState();
}

void QCheckHeaderView::setCheckVisable(bool visible)
{
    m_checkBox->setVisible(visible);
}

bool QCheckHeaderView::getCheckVisable() const
{
    // isVisible() is also false while the header or a parent of it is hidden, even after
    // setCheckVisable(true).
    return m_checkBox->isVisible();
}

void QCheckHeaderView::OnClickCheck()
{
    // Once set partial from code the box is tri-state; a click must still
    // end in "all" or "none", never in "some".
    if (m_checkBox->checkState() == Qt::PartiallyChecked)
        m_checkBox->setCheckState(Qt::Checked);
    emit checkChange(m_checkBox->checkState() == Qt::Checked);
}

void QCheckHeaderView::mousePressEvent(QMouseEvent* e)
{
    if (!m_selBackground.isNull()) {
        // logicalIndexAt gives -1 right of the last section, and then nothing is marked as
        // pressed.
        m_pressedSection = logicalIndexAt(e->pos().x());
        if (m_pressedSection >= 0)
            updateSection(m_pressedSection);
    }
    QHeaderView::mousePressEvent(e);
}

void QCheckHeaderView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_selBackground.isNull()) {
        const int was = m_pressedSection;
        // Cleared before the update so that the section is repainted with the normal background.
        m_pressedSection = -1;
        if (was >= 0)
            updateSection(was);
    }
    QHeaderView::mouseReleaseEvent(e);
}

void QCheckHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (m_background.isNull()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    painter->save();
    const bool pressed = !m_selBackground.isNull() && logicalIndex == m_pressedSection;
    painter->drawPixmap(rect, pressed ? m_selBackground : m_background);

    // The separator takes the section's last pixel column and is left out where that column is the
    // viewport's edge.
    if (!m_separator.isNull() && rect.right() != viewport()->rect().right())
        painter->drawPixmap(QRect(rect.right(), rect.top(), 1, rect.height()), m_separator);

    if (model()) {
        const QString text = model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
        painter->setPen(m_textColor);
        painter->drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter, text);
    }

    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex && !m_flagUp.isNull()) {
        // The arrow ends 10 pixels before the section's right edge, centred in height: with
        // rect.right() 99, height 30 and an arrow 10 high, its right is 89 and its top 10 below
        // the section's.
        QRect flag;
        flag.setRight(rect.right() - 10);
        flag.setLeft(flag.right() - m_flagUp.width());
        flag.setTop(rect.top() + (rect.height() - m_flagUp.height()) / 2);
        flag.setHeight(m_flagUp.height());
        painter->drawPixmap(flag, sortIndicatorOrder() == Qt::DescendingOrder ? m_flagDown : m_flagUp);
    }

    // The box is a child widget, so it is moved here to follow the first column when that scrolls
    // or changes place.
    if (logicalIndex == 0)
        m_checkBox->move(rect.left() + 3, rect.top() + 8);
    painter->restore();
}
