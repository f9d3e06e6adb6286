/*
 * Keeps the chat column as a list of measured entries and turns only those near the visible part
 * into real bubbles. AddItem and DeleteItem change the list, and RePosCtrl restacks the entries
 * from the changed one down. ScheduleUpdate then queues one UpdateVisible, which makes near
 * bubbles and deletes far ones; a scroll calls it directly. All of this relies on the entries
 * staying ordered by their top, since UpdateVisible finds its first entry by binary search.
 */
#include "src/flow/QFlowViewerWidget.h"

#include "src/common/QIAnyUtil.h"
#include "src/flow/FlowMedia.h"
#include "src/flow/QFlowWidget.h"

#include <QEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>

#include <algorithm>

namespace {

// The width a bubble keeps from its form.
constexpr int kBubbleWidth = 341;
// Rows from the column's top to the first bubble, and between bubbles.
constexpr int kSpacing = 14;

} // namespace

QFlowViewerWidget::QFlowViewerWidget(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    WatchParent();
}

QFlowViewerWidget::~QFlowViewerWidget()
{
    for (Entry& entry : m_items)
        ReleaseBubble(entry);
}

int QFlowViewerWidget::AddItem(const char* type, const char* text, const char* dateTime,
                               bool incoming, bool check, void* data, int index)
{
    // An index equal to the count is not valid and appends: with 3 entries, index 3 or -1 gives
    // position 3, while index 1 moves the old entry 1 to 2.
    const bool insert = IsValid(index);
    const int p = insert ? index : GetItemCount();
    Entry entry;
    entry.type = type ? type : "";
    entry.text = text ? text : "";
    entry.dateTime = dateTime ? dateTime : "";
    entry.incoming = incoming;
    entry.data = data;
    // The height the bubble will compute: the media lookup decides between
    // the picture and the missing-media height.
    const int kind = FlowMedia::KindOfType(entry.type.c_str());
    const bool missing = kind != FlowMedia::KindText
                         && !FlowMedia::LookUpMedia(entry.text, QIAnyUtil::s_BackupPath).found();
    // Raw text is enough for a media entry: photo, video and voice heights do not depend on it.
    entry.height = QFlowWidget::Measure(kBubbleWidth, incoming, kind, missing,
                                        QString::fromStdString(entry.dateTime),
                                        QString::fromStdString(entry.text))
                       .height;
    if (insert)
        m_items.insert(m_items.begin() + p, std::move(entry));
    else
        m_items.push_back(std::move(entry));
    // The new bubble's box goes from unticked to ticked.
    if (check) {
        // Stored before the signal, so a slot that asks GetItemCheck(p) already sees the tick.
        m_items[p].check = true;
        emit checkItemChange(p, true);
    }
    // Must run upwards, because each top is worked out from the entry before it; the last call
    // leaves the column at its full height.
    for (int i = p; i < GetItemCount(); ++i)
        RePosCtrl(i);
    ScheduleUpdate();
    return p;
}

void QFlowViewerWidget::DeleteItem(int index)
{
    if (m_items.empty())
        return;
    const int p = IsValid(index) ? index : GetItemCount() - 1;
    ReleaseBubble(m_items[p]);
    m_items.erase(m_items.begin() + p);
    for (int i = p; i < GetItemCount(); ++i)
        RePosCtrl(i);
    ScheduleUpdate();
}

void QFlowViewerWidget::ClearItems()
{
    for (Entry& entry : m_items)
        ReleaseBubble(entry);
    m_items.clear();
    // Without this the next UpdateVisible could skip its work because the area is still the same.
    m_changed = true;
    update();
}

void QFlowViewerWidget::SetItemCheck(int index, bool check)
{
    if (!IsValid(index))
        return;
    Entry& entry = m_items[index];
    if (entry.widget) {
        // The bubble reports a change through OnItemCheckChange.
        entry.check = check;
        entry.widget->SetCheck(check);
    } else if (entry.check != check) {
        entry.check = check;
        emit checkItemChange(index, check);
    }
}

QFlowWidget* QFlowViewerWidget::GetItem(int index)
{
    if (!IsValid(index))
        return nullptr;
    // The column keeps ownership, and a later UpdateVisible or DeleteItem may delete the bubble,
    // so callers should not hold the pointer.
    return m_items[index].widget ? m_items[index].widget : MakeBubble(index);
}

bool QFlowViewerWidget::GetItemCheck(int index) const
{
    return IsValid(index) && m_items[index].check;
}

void* QFlowViewerWidget::GetItemData(int index) const
{
    return IsValid(index) ? m_items[index].data : nullptr;
}

QRect QFlowViewerWidget::GetItemGeometry(int index) const
{
    if (!IsValid(index))
        return QRect();
    return QRect(0, m_items[index].top, kBubbleWidth, m_items[index].height);
}

void QFlowViewerWidget::OnItemCheckChange(bool checkState, QFlowWidget* widget)
{
    int position = -1;
    for (int i = 0; i < GetItemCount(); ++i) {
        if (m_items[i].widget == widget) {
            position = i;
            m_items[i].check = checkState;
            break;
        }
    }
    emit checkItemChange(position, checkState);
}

void QFlowViewerWidget::RePosCtrl(int index)
{
    if (!IsValid(index))
        return;
    Entry& entry = m_items[index];
    if (index == 0) {
        entry.top = kSpacing;
    } else {
        const Entry& before = m_items[index - 1];
        // With a first entry of height 120 at top 14, its last row is 133 and the next top is 147.
        entry.top = before.top + before.height - 1 + kSpacing;
    }
    if (entry.widget)
        entry.widget->move(0, entry.top);
    setGeometry(x(), y(), width(), entry.top + entry.height - 1 + kSpacing);
}

// Needs a valid index whose entry has no bubble yet; an existing pointer would be overwritten.
// GetItem and UpdateVisible both check this first.
QFlowWidget* QFlowViewerWidget::MakeBubble(int index)
{
    Entry& entry = m_items[index];
    auto* bubble = new QFlowWidget(this);
    bubble->SetText(entry.type.c_str(), entry.text.c_str(), false);
    bubble->SetDateTime(entry.dateTime.c_str(), false);
    // Only this last setter recalculates, once the text, media state, date and side are all known,
    // so the height is computed a single time.
    bubble->SetIncoming(entry.incoming, true);
    // The tick was reported when the entry was added or changed; setting it
    // before the connection keeps the bubble from reporting it again.
    bubble->SetCheck(entry.check);
    connect(bubble, &QFlowWidget::checkChange, this, &QFlowViewerWidget::OnItemCheckChange);
    bubble->SetData(entry.data);
    bubble->setEnabled(true);
    bubble->move(0, entry.top);
    bubble->show();
    entry.widget = bubble;
    ++m_made;
    if (bubble->height() != entry.height) {
        // The media file came or went since the entry was measured.
        entry.height = bubble->height();
        // Starts at the bubble itself: its top comes out the same, but if it is the last entry,
        // its own call is what resizes the column.
        for (int i = index; i < GetItemCount(); ++i)
            RePosCtrl(i);
    }
    return bubble;
}

void QFlowViewerWidget::ReleaseBubble(Entry& entry)
{
    if (!entry.widget)
        return;
    delete entry.widget;
    entry.widget = nullptr;
    --m_made;
}

QRect QFlowViewerWidget::VisibleArea() const
{
    if (!isVisible())
        return QRect();
    QRect area = visibleRegion().boundingRect();
    // A column that is itself a window has no parent to clip it and may be far taller than the
    // screen, so the area is cut to the screen's height.
    if (isWindow()) {
        const QScreen* shown = screen();
        area &= QRect(0, 0, width(), shown ? shown->geometry().height() : 1080);
    }
    return area;
}

void QFlowViewerWidget::UpdateVisible()
{
    // Cleared first, so that a resize caused by MakeBubble below can queue another pass.
    m_updateQueued = false;
    const QRect area = VisibleArea();
    // Returning on an empty area leaves m_changed set, so the work is still done once the column
    // is shown.
    if (area.isEmpty() || (area == m_lastArea && !m_changed))
        return;
    m_lastArea = area;
    m_changed = false;
    // For visible rows 3000 to 3599 the margin is 600: bubbles are made between 2400 and 4199 and
    // kept between 1200 and 5399. The wider keep range stops small scrolls back and forth from
    // deleting and remaking the same bubbles.
    const int margin = std::max(area.height(), 200);
    const int low = area.top() - margin;
    const int high = area.bottom() + margin;
    // Bubbles far outside the area go (a playing one stays).
    const int keepLow = low - 2 * margin;
    const int keepHigh = high + 2 * margin;
    for (Entry& entry : m_items) {
        if (entry.widget && (entry.top + entry.height - 1 < keepLow || entry.top > keepHigh)
            && !entry.widget->isBusy())
            ReleaseBubble(entry);
    }
    auto first = std::partition_point(m_items.begin(), m_items.end(), [low](const Entry& e) {
        return e.top + e.height - 1 < low;
    });
    // The count and top are read afresh in each round, since MakeBubble may correct a height and
    // move the entries below.
    for (int i = int(first - m_items.begin()); i < GetItemCount() && m_items[i].top <= high; ++i) {
        if (!m_items[i].widget)
            MakeBubble(i);
    }
    update();
}

// Many changes in one turn of the event loop lead to a single UpdateVisible. The call is queued on
// this object, so Qt drops it if the column is destroyed first.
void QFlowViewerWidget::ScheduleUpdate()
{
    m_changed = true;
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    QMetaObject::invokeMethod(this, [this] { UpdateVisible(); }, Qt::QueuedConnection);
}

// A parent that is resized or shown can uncover more of the column without the column itself
// moving or resizing, hence the filter. Called again on ParentChange so that the filter follows
// the column to its new parent.
void QFlowViewerWidget::WatchParent()
{
    if (m_watched == parentWidget())
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = parentWidget();
    if (m_watched)
        m_watched->installEventFilter(this);
}

void QFlowViewerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void QFlowViewerWidget::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Scrolling moves the column: the bubbles coming into view are needed
    // before the area is painted.
    if (event->pos() != event->oldPos())
        UpdateVisible();
}

void QFlowViewerWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ScheduleUpdate();
}

void QFlowViewerWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ScheduleUpdate();
}

bool QFlowViewerWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        WatchParent();
    return QWidget::event(event);
}

bool QFlowViewerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        ScheduleUpdate();
    return QWidget::eventFilter(watched, event);
}
