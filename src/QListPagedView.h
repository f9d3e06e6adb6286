#pragma once
// The common page of the two result lists: one table with the select-all
// header and the flat scroll bar, kept in step with the engine's ticks. The
// record tick flags, the engine's ticked / unticked counters and the
// header's tri-state box move together: a click on the header ticks or
// unticks every record of the engine, a click on a row moves one record
// between the counters and sets the box from them.
//
// A base only: the chat and contacts pages embed an engine and a model,
// connect the model's itemCehckChange to OnItemCheckChange and put their
// detail pane into m_detailsLayout after the table. Their OnBegin and OnEnd
// refresh the model first and then call this class's versions (which keep
// IsScanning()). A deriving page stops its engine first thing in its own
// destructor, so that a running scan's last reports reach a page whose
// model and table still exist.
//
// The table (and its header) is disabled from a scan's begin to its end; a
// scan's begin also sets the header's box unticked.
#include "src/QBasePagedView.h"

#include "ui_pagedList.h"

class QCheckHeaderView;

class QListPagedView : public QBasePagedView, public Ui::pagedList {
    Q_OBJECT
public:
    explicit QListPagedView(QWidget* parent = nullptr);
    ~QListPagedView() override;

    QCheckHeaderView* header() const { return m_header; }

public slots:
    void Reset(const char* path) override;
    void SetHasDeletedItems(bool has) override;
    void OnBegin() override;
    void OnEnd() override;

protected slots:
    // The header's box was clicked: every record gets checkAll.
    virtual void OnCheckAllChange(bool checkAll);
    // The model flipped one record's tick to check.
    virtual void OnItemCheckChange(bool check);

protected:
    QCheckHeaderView* m_header = nullptr;
};
