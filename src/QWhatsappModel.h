#pragma once
// The chat table: columns "Name" and "Account", one row per chat of a
// CWhatsappRecover. A refresh names every chat that has no name after the
// first contact (QIAnyUtil's contact lists, as the contacts table last
// filled them) whose value of more than 10 characters occurs in the chat's
// address; the name is written into the chat record, where the export reads
// it too. The contact lists may fill after the chats were listed (the two
// scans end in either order): nameChats() then names the rows again without
// a reset.
#include "src/QBaseRecoverModel.h"

struct CWhatsappChunk;

class QWhatsappModel : public QBaseRecoverModel {
    Q_OBJECT
public:
    explicit QWhatsappModel(QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The chat of a visible row; null when the row is out of range.
    CWhatsappChunk* getItemData(int row) const;

    // Names the unnamed chats of the rows built last from the contact lists
    // as they are now and emits dataChanged for the names that changed.
    // Returns how many chats got a name. The rows' records must still be the
    // engine's (no reset since the last refresh).
    int nameChats();

protected:
    void rowsBuilt() override;

private:
    // Names the unnamed chats of m_allItems; returns the chats named.
    std::vector<IDataChunk*> nameUnnamed();
};
