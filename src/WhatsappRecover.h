#pragma once
// The engine behind the chat page. A scan reads every message of a WhatsApp
// chat store (tables ZWACHATSESSION, ZWAMESSAGE, ZWAMEDIAITEM) joined to its
// chat session, groups the messages by the session's address into one
// CWhatsappChunk per chat, then adds the messages carved from the store's
// deleted bytes (QSingleAnalysis) as separate chats marked deleted. Each new
// chat is reported to the page the moment it is made; each message added to a
// chat already reported is reported with a null chunk.
//
// At the end of every scan the number of chats is left in
// QIAnyUtil::s_whatsappCount and a refresh request goes out through
// SignalSlotConnect, before the page's end report.
//
// The store is opened read-only and immutable: a scan never changes a byte
// of the backup and never creates a file there.
//
// Threads: Parse, Reset, GetItemCount, GetItem and Serial on the GUI thread;
// OnExecute and the row callback on the worker. Records are read by the page
// only during a report or after the end report.
#include "src/IRecoverBase.h"

#include <deque>
#include <string>
#include <unordered_map>

struct WhatsAppInfo;

class CWhatsappRecover : public IRecoverBase {
public:
    CWhatsappRecover();
    // Stops a running scan before the chats are released.
    ~CWhatsappRecover() override;

    RecoverType type() override;
    // IRecoverBase::Reset, then empties the chat list and the address map.
    void Reset() override;

    using IRecoverBase::CalcCount;
    // Number of chat sessions of the store at path; 0 when it cannot be read.
    unsigned long long CalcCount(const char* path) override;
    unsigned long long GetItemCount() override;
    // The chat at index, or null when index is not below GetItemCount().
    IDataChunk* GetItem(unsigned long long index) override;

    void OnExecute() override;

    // One row of the message query; engine is the CWhatsappRecover. Returns 1
    // to abort the query on a stop request, else 0.
    static int sqlite3_callback(void* engine, int columns, char** values, char** names);

    // "Sent" for "1", "Received" for "0", "Unknown" for anything else.
    std::string ExplainFlag(std::string& flag);

    // Writes the ticked chats as "Messages" / "Item" (Name, Account) /
    // "Contents" / "Item" (Datetime, Type, Text). A null writer writes nothing.
    void Serial(IBaseSerial* writer) override;
    void DeSerial(IBaseSerial* writer) override;

    // The query text the scan runs for a store whose ZWAMESSAGE has (or
    // lacks) a ZMESSAGEDATE column; orderSessions adds the stored order of
    // the sessions as a second sort key.
    static std::string MessageQuery(bool hasMessageDate, bool orderSessions);

    // Runs the message query for db's store through sqlite3_exec, with
    // callback, argument and message as there, and returns its result. The
    // rows, their order and their values are those of the query text run on
    // the store itself. A store whose own index serves the session lookup is
    // read as it stands; otherwise the sessions are read from an indexed copy
    // made in the connection's temporary database, so the run is not
    // quadratic on a store without an index on ZWACHATSESSION(ZCONTACTJID).
    // The copy stays in the connection (and shadows the store's table there)
    // until it is closed; when no copy can be made the store's own table is
    // read.
    static int ExecMessageQuery(sqlite3* db, int (*callback)(void*, int, char**, char**),
                                void* argument, char** message);

protected:
    // Where the carved messages come from: the process-wide analysis. Tests
    // supply records of their own.
    virtual int CarvedCount();
    virtual WhatsAppInfo* CarvedRecord(int i);

private:
    void Scan();
    void MergeCarved();
    int OnRow(int columns, char** values, char** names);
    CWhatsappChunk& AppendUnreported(CWhatsappChunk&& chat);
    void Report(CWhatsappChunk* newChat);

    // Live chats in the order of their first message, then the carved chats.
    // A deque keeps every chat at a fixed address as the list grows and gives
    // GetItem constant time.
    std::deque<CWhatsappChunk> m_chats;
    // Address of a live row -> its chat in m_chats.
    std::unordered_map<std::string, CWhatsappChunk*> m_addressMap;
    // Buffers the row callback reuses from row to row.
    std::string m_key;
    std::string m_flag;
};
