#pragma once
// The contacts table: columns "Name" and "Phone Number", one row per person
// of a CContactRecover. The engine delivers one record per number or e-mail
// address; a refresh merges the records of one person (same name, same
// record id) into the row of the person's first record: the row shows the
// last number merged, and the e-mail addresses go into the row's e-mail
// list. A record whose value repeats the value of any earlier row keeps a
// row of its own.
//
// The merge lives in the model only: the engine's records stay as the scan
// made them, so an export writes every number it found. Ticking a row ticks
// every record merged into it. After the rows are built the row names and
// values are appended to QIAnyUtil's contact lists, from which the chat
// table names chats.
#include "src/QBaseRecoverModel.h"

#include <QList>
#include <QString>

#include <string>
#include <vector>

struct CContactChunk;

class QContactModel : public QBaseRecoverModel {
    Q_OBJECT
public:
    explicit QContactModel(QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The first record of the person of a visible row (its name, photo and
    // tick stand for the row); null when the row is out of range.
    CContactChunk* getItemData(int row) const;
    // What the row shows as its number (UTF-8): the last number merged into
    // it, or its e-mail address while it has no number; empty out of range.
    std::string getItemValue(int row) const;
    // The e-mail addresses merged into the row, in the order they came.
    QList<QString> getItemEmails(int row) const;

protected:
    void collectRows() override;
    void rowsBuilt() override;
    void flipTick(int visibleRow) override;

private:
    struct Row {
        // The value of one of the row's records (or none): the records stay
        // in place until the engine's next reset, as the rows do.
        const std::string* value;
        QList<QString> emails;
        // The person's records in scan order, the row's own first.
        std::vector<CContactChunk*> members;
    };
    const Row* rowOf(int visibleRow) const;

    std::vector<Row> m_rows;  // parallel to m_allItems
    // Positions in m_rows of the deleted rows, parallel to m_deletedItems.
    std::vector<size_t> m_deletedRows;
};
