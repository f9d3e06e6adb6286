#pragma once
// The common base of the two result table models. It shows the records of
// one engine (IRecoverBase) without copying them: two lists of borrowed
// record pointers, all rows and deleted rows, of which one is visible.
// Column 0 carries the user's tick; a tick changed through setData is
// announced with itemCehckChange so that the page can move the engine's
// tick counters.
//
// Ownership: the records belong to the engine; the pointers stay valid until
// the engine's next Reset, and every user rebuilds the model (refresh) after
// a reset and before its rows are shown again.
//
// Threads: GUI thread only. The model reads the engine only inside refresh,
// which the pages call while no worker writes the records (before a scan,
// inside its end report, between scans).
#include "src/IRecoverBase.h"

#include <QAbstractTableModel>

#include <vector>

class QBaseRecoverModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QBaseRecoverModel(QObject* parent = nullptr);
    ~QBaseRecoverModel() override;

    // Binds the model to its engine (not owned) and refreshes.
    void setRecovery(IRecoverBase* recovery);
    // Rebuilds both row lists from the engine inside one model reset.
    void refresh();
    // Shows only the deleted rows (true) or all rows; a change refreshes.
    void setShowOnlyDeleted(bool only);
    // Number of visible rows.
    int getItemCount() const;

    // 0 without an engine and under any valid parent (a flat table).
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Check-state role on column 0 inverts the row's tick whatever the value
    // and emits itemCehckChange; true for every valid index.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // Emitted once per record whose tick flag a click changed, with the new flag.
    void itemCehckChange(bool check);

protected:
    // The record of a visible row, or null for a row out of range.
    IDataChunk* visibleItem(int row) const;
    // The roles every row answers the same in both models: the tick of
    // column 0, the red text of deleted records, the alternating ground, the
    // data-text font (DataTextFont, emoji in colour).
    // Returns an invalid value for the display role.
    QVariant commonData(const QModelIndex& index, int role) const;

    // Steps of refresh for the kind of engine, run inside the reset.
    // collectRows appends the rows to m_allItems (default: every record);
    // rowsBuilt runs once both lists are filled.
    virtual void collectRows();
    virtual void rowsBuilt();
    // Inverts the tick of a visible row and emits itemCehckChange for each
    // record changed (default: the row's one record).
    virtual void flipTick(int visibleRow);

    IRecoverBase* m_recovery = nullptr;
    std::vector<IDataChunk*>* m_showItems;
    std::vector<IDataChunk*> m_allItems;
    std::vector<IDataChunk*> m_deletedItems;
    bool m_showOnlyDeleted = false;
};
