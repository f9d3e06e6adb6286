#pragma once
// The bubble column: stacks the chat bubbles of one page from top to bottom
// at x 0, the first at y 14 and each next one 14 rows under the previous
// one's last row; the column's own height becomes the last bubble's last
// row + 14. It paints a white ground and passes a bubble's tick change on
// as checkItemChange(position, tick).
//
// A page holds up to 20,000 messages, so the column keeps one light entry
// per bubble (its texts, tick, data, height and place) and makes the
// QFlowWidget of an entry only while the entry is on screen or near it
// (and whenever GetItem asks for it). Heights come from QFlowWidget::Measure,
// the same layout a made bubble computes, so places and the column's height
// are exact whether a bubble exists or not. A bubble scrolled far away is
// deleted again unless its media cell is playing. Ticks live in the
// entries; a tick change of an entry without a bubble is reported as the
// bubble would report it.
//
// Threads: GUI thread only.
#include "ui_QFlowViewerWidget.h"

#include <QWidget>

#include <string>
#include <vector>

class QFlowWidget;

class QFlowViewerWidget : public QWidget, public Ui::QFlowViewerWidget {
    Q_OBJECT
public:
    explicit QFlowViewerWidget(QWidget* parent = nullptr);
    ~QFlowViewerWidget() override;

    // Places a bubble at `index` (appends when the index is not valid) and
    // returns its position. A ticked bubble emits checkItemChange before the
    // call returns.
    int AddItem(const char* type, const char* text, const char* dateTime, bool incoming,
                bool check, void* data, int index);
    // Removes the bubble at `index`, the last one when it is not valid.
    void DeleteItem(int index);
    // Removes every bubble; the column keeps its height.
    void ClearItems();
    int GetItemCount() const { return int(m_items.size()); }
    void SetItemCheck(int index, bool check);
    bool IsValid(int index) const { return index >= 0 && index < GetItemCount(); }
    // The bubble at a valid index (made now when it did not exist), or null.
    QFlowWidget* GetItem(int index);

    // Tick, data and place of an entry without making its bubble.
    bool GetItemCheck(int index) const;
    void* GetItemData(int index) const;
    QRect GetItemGeometry(int index) const;
    // Number of bubbles that exist now (for tests and the benchmark).
    int MadeCount() const { return m_made; }

signals:
    void checkItemChange(int index, bool check);

protected slots:
    void OnItemCheckChange(bool checkState, QFlowWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        std::string type;
        std::string text;
        std::string dateTime;
        bool incoming = false;
        bool check = false;
        void* data = nullptr;
        int top = 0;
        int height = 0;
        QFlowWidget* widget = nullptr;
    };

    void RePosCtrl(int index);
    QFlowWidget* MakeBubble(int index);
    void ReleaseBubble(Entry& entry);
    // The part of the column on screen, in the column's coordinates.
    QRect VisibleArea() const;
    // Makes the bubbles near the visible area and drops the far ones.
    void UpdateVisible();
    void ScheduleUpdate();
    void WatchParent();

    std::vector<Entry> m_items;
    int m_made = 0;
    bool m_updateQueued = false;
    // The area the bubbles were last made for, and whether entries changed since.
    QRect m_lastArea;
    bool m_changed = true;
    QWidget* m_watched = nullptr;
};
