#pragma once
// The contacts page: the contacts of a backup's address book, live and
// deleted, one row per person, and the card of the row last clicked.
//
// The main window drives it: Reset(address book path), setImageSqlite
// (images database path), Refresh(); clearInfowidget when the source
// changes; getItemCounts to choose between this page and the no-data page;
// Recovery for its export button.
#include "src/ContactRecover.h"
#include "src/QContactModel.h"
#include "src/QListPagedView.h"

#include <string>

class ContactInfoWidget;

class QContactPagedView : public QListPagedView {
    Q_OBJECT
public:
    explicit QContactPagedView(QWidget* parent = nullptr);
    ~QContactPagedView() override;

    void setImageSqlite(std::string path);
    void clearInfowidget();
    // Rows of the table now; 0 from a scan's begin to its end.
    int getItemCounts();
    void refreshModel();

    ContactInfoWidget* contactInfo() const { return m_contactInfo; }

public slots:
    void OnBegin() override;
    void OnEnd() override;
    void OnReceive(RecoverType type, IDataChunk* chunk, unsigned long long index,
                   unsigned long long total) override;

protected slots:
    void OnCheckAllChange(bool checkAll) override;
    void OnCheckShowOnlyDeleted();
    void OnSelItemChange(const QModelIndex& index);

protected:
    CContactRecover m_contactRecover;
    QContactModel m_contactModel;
    ContactInfoWidget* m_contactInfo = nullptr;
};
