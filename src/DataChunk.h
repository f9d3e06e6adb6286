#pragma once
// The records a scan delivers. They are plain data: public fields, no
// virtual operations, no behaviour beyond construction, copying and
// destruction.
//
// Ownership: a record belongs to the list of the engine that made it and
// stays at a fixed address until that engine's next Reset, the start of its
// next scan, or its destruction. Pages and models hold IDataChunk pointers
// into that list and must drop them at those moments.
#include <QList>
#include <QString>

#include <list>
#include <string>

class IRecoverBase;

// The kind of data an engine recovers, and of its reports.
enum RecoverType : int {
    RECOVER_CONTACTS = 1,
    RECOVER_WHATSAPP = 12,
};

// A reference to a photo's bytes. It does not own them: the bytes belong to
// the contacts engine that loaded them and stay valid until its next reset.
struct tagImageDatas {
    void* data = nullptr;
    unsigned int size = 0;
};

// The common head of every record.
struct IDataChunk {
    // The engine that made the record; set just before it is appended.
    IRecoverBase* owner = nullptr;
    // The user's tick. Engines never set it; pages do. Serial exports only
    // ticked records.
    bool checked = false;
    // True for a record carved from deleted data, false for a live row.
    bool deleted = false;
};

// One chat message.
struct CMessageContext {
    // Live: "%m-%d-%Y %H:%M:%S" local time; carved: "%Y-%m-%d %H:%M:%S".
    std::string datetime;
    // The message text, or the media path when the text is empty.
    std::string text;
    // Always equal to text; what the page shows and the export writes.
    std::string showText;
    // Always empty.
    std::string spare;
    // "Sent", "Received" or "Unknown" for live messages; empty when carved.
    std::string direction;
    // The message-type column as text; empty when carved.
    std::string msgType;
};

// One chat.
struct CWhatsappChunk : IDataChunk {
    // Position of the chat in the engine's list.
    unsigned int index = 0;
    std::string name;
    // The partner's account identifier; the key grouping messages into chats.
    std::string address;
    std::list<CMessageContext> messages;
    // Media path of the first live row; empty for a carved chat.
    std::string mediaPath;
};

// One value (phone number, e-mail address or other) of an address-book person.
struct CContactChunk : IDataChunk {
    std::string recordId;
    std::string name;
    // The number used for matching chats to contacts.
    std::string matchNumber;
    // The number the export writes.
    std::string number;
    std::string typeLabel;
    // Filled only by the contacts table model when it merges a person's values.
    QList<QString> emails;
    // Shared with every record of the same person; never owned.
    tagImageDatas photo;
};
