#pragma once
// The message pane of the chat page: keeps every message it is given as a
// FlowItem, in order, and shows the current page of 20,000 of them in its
// bubble column inside a vertically scrolling area. Each record has a tick;
// two counters give the tri-state value of the hidden "Check All" box (Qt's
// numbering: 2 when nothing is unticked, also with no records; 0 when
// nothing is ticked; else 1). The page controls (previous, the page number
// as "page/pages", next, a page-number field and go) sit in a row under the
// scrolling area, where they cover no bubble, and show while the records
// fill more than one page; a page is shown from its top. Emptying the pane
// (each new chat) goes back to page 0.
//
// Records are reached by position in constant time; a record keeps its
// address while others are added or removed (the bubbles hold it as data).
//
// Threads: GUI thread only.
#include "ui_QPagedFlowViewerWidget.h"

#include <QMetaType>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

struct FlowItem {
    bool incoming = false;
    std::string text;
    std::string dateTime;
    std::string type;
    bool check = false;
    void* data = nullptr;
};

Q_DECLARE_METATYPE(FlowItem*)

class QPagedFlowViewerWidget : public QWidget, public Ui::QPagedFlowViewerWidget {
    Q_OBJECT
public:
    // Records per page.
    static constexpr int kPageSize = 20000;

    explicit QPagedFlowViewerWidget(QWidget* parent = nullptr);
    ~QPagedFlowViewerWidget() override;

    void InitControls();
    // Stores a record at `index` (appends when the index is not valid) and
    // shows it when it falls on the current page; returns its position.
    int AddItem(const char* text, const char* type, const char* dateTime, bool incoming,
                bool check, void* data, int index);
    // Removes the record at `index`, the last one when it is not valid.
    void DeleteItem(int index);
    // Removes every record and bubble; the counts become 0 (the box keeps
    // its state until the next change).
    void ClearItems();
    // Unticks the box, then ClearItems.
    void Reset();
    int GetItemCount() const { return int(m_items.size()); }
    int GetPageCount() const;
    int GetCurrentPage() const { return m_page; }

    bool IsValid(int index) const { return index >= 0 && index < GetItemCount(); }
    FlowItem* GetItem(int index) const;
    std::string GetItemText(int index) const;
    void SetItemText(int index, const char* text);
    std::string GetItemDateTime(int index) const;
    void SetItemDateTime(int index, const char* dateTime);
    void* GetItemData(int index) const;
    void SetItemData(int index, void* data);
    bool GetItemIncoming(int index) const;
    void SetItemIncoming(int index, bool incoming);
    bool GetItemCheck(int index) const;
    void SetItemCheck(int index, bool check);
    Qt::CheckState GetCheckAll() const;
    void SetCheckAll(Qt::CheckState state);

    void ChangePage(int page);
    void RedrawByData();
    void RedrawItem();

    virtual void ResetRef();
    virtual void InitRef(bool& check);
    virtual void DelRef(bool& check);
    virtual void MoveRef(bool& check);
    virtual int GetRef();

    unsigned long long checkedCount() const { return m_checked; }
    unsigned long long uncheckedCount() const { return m_unchecked; }

signals:
    void checkItemAdd(bool check);
    void checkItemDel(bool check);
    void checkItemClear();
    void checkItemChange(FlowItem* item, bool check);
    void checkItemCheckall(Qt::CheckState check);

protected slots:
    void OnCheckItemChange(int index, bool check);
    void OnClickBtnPrev();
    void OnClickBtnNext();
    void OnClickBtnGo();
    void OnClickCheck();
    void paintEvent(QPaintEvent* event) override;

private:
    bool OnCurrentPage(int pos) const;
    void ShowRecord(int pos, int stackIndex);
    void RefreshCheckBox();
    // Shows the page controls while there is more than one page; previous
    // and next are enabled where they lead to a page.
    void RefreshPageControls(int pages);

    int m_page = 0;
    std::vector<std::unique_ptr<FlowItem>> m_items;
    unsigned long long m_checked = 0;
    unsigned long long m_unchecked = 0;
};
