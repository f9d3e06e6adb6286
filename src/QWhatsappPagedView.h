#pragma once
// The chat page: the table of a backup's WhatsApp chats (QWhatsappModel over
// the embedded CWhatsappRecover) beside the message pane
// (QPagedFlowViewerWidget), which shows the messages of the chat clicked or
// activated in the table, and of the first chat when the page is shown with
// nothing selected.
//
// The main window drives it: clearFlowpage() when the source changes,
// Reset(path) and Refresh() of the page base to scan a chat store,
// getItemCounts() to choose between this page and the no-data page,
// Recovery() to export, and NameChats() when the contact lists were filled.
//
// Threads: GUI thread; the engine's worker reaches the page only through
// the page base's callbacks.
#include "src/QListPagedView.h"
#include "src/QWhatsappModel.h"
#include "src/WhatsappRecover.h"

class QPagedFlowViewerWidget;

class QWhatsappPagedView : public QListPagedView {
    Q_OBJECT
public:
    explicit QWhatsappPagedView(QWidget* parent = nullptr);
    ~QWhatsappPagedView() override;

    void InitControls();
    void clearFlowpage();
    // Number of chat rows the table shows (0 during a scan).
    int getItemCounts();
    void refreshModel();

    QPagedFlowViewerWidget* flowViewer() const { return m_flowViewer; }
    CWhatsappRecover& engine() { return m_whatsappRecover; }
    QWhatsappModel& model() { return m_whatsappModel; }

public slots:
    // Names the unnamed chats of the table from the contact lists as they
    // are now and repaints their names; nothing while the page scans or
    // before its first scan (the end of a scan names them itself).
    void NameChats();
    void OnBegin() override;
    void OnEnd() override;
    void OnReceive(RecoverType type, IDataChunk* chunk, unsigned long long index,
                   unsigned long long total) override;

protected slots:
    void OnCheckAllChange(bool checkAll) override;
    void OnCheckShowOnlyDeleted();
    void OnSelItemChange(const QModelIndex& index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    CWhatsappRecover m_whatsappRecover;
    QWhatsappModel m_whatsappModel;
    QPagedFlowViewerWidget* m_flowViewer = nullptr;
};
