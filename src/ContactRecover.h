#pragma once
// The engine behind the contacts page. A scan reads one record for every
// multi-value row (phone number, e-mail address or other value) of every
// person of an address book, gives each record the person's photo from the
// address-book images database, then adds the contacts carved from the
// address book's deleted bytes (QSingleAnalysis) as deleted records, unless
// one with the same number is already listed. Each record is reported to
// the page the moment it is made; the number of records is left in
// QIAnyUtil::s_contactCount.
//
// Both databases are opened read-only and immutable. A missing or unusable
// images database only means that the contacts come without photos.
//
// Photo bytes belong to the engine: every record of one person points to the
// same buffer, which stays valid until the next Reset, the photo load of the
// next scan or the engine's destruction.
//
// Threads: Parse, Reset, SetImageSqlite, GetItemCount, GetItem and Serial on
// the GUI thread; OnExecute and the row callback on the worker.
#include "src/IRecoverBase.h"

#include <deque>
#include <map>
#include <string>
#include <unordered_set>

struct ContactInfo;

class CContactRecover : public IRecoverBase {
public:
    CContactRecover();
    // Stops a running scan before the records and photos are released.
    ~CContactRecover() override;

    // The images database the next scan takes its photos from; "" for none.
    void SetImageSqlite(std::string path);

    RecoverType type() override;
    // IRecoverBase::Reset, then empties the record list and the photo map.
    void Reset() override;

    using IRecoverBase::CalcCount;
    // Number of multi-value rows joined to a person in the address book at
    // path; 0 when it cannot be read.
    unsigned long long CalcCount(const char* path) override;
    unsigned long long GetItemCount() override;
    // The record at index, or null when index is not below GetItemCount().
    IDataChunk* GetItem(unsigned long long index) override;

    void OnExecute() override;

    // One row of the address-book query; engine is the CContactRecover.
    // Returns 1 to abort the query on a stop request, else 0.
    static int sqlite3_callback(void* engine, int columns, char** values, char** names);

    // The type label of an address-book label code ("1" -> "Moblie", ...,
    // anything unknown -> "Undefined").
    std::string ExplainGenre(std::string& label);

    // Writes the ticked records as "Contacts" / "Item" (id, Name,
    // PhoneNumber, Type). A null writer writes nothing.
    void Serial(IBaseSerial* writer) override;
    void DeSerial(IBaseSerial* writer) override;

    // A value is a phone number in international form when it begins with
    // "+" once spaces and hyphens are left out; only such values lose their
    // calling code, so e-mail addresses and other values stay whole.
    static bool IsInternationalNumber(const std::string& value);

protected:
    // Where the carved contacts come from: the process-wide analysis. Tests
    // supply records of their own.
    virtual int CarvedCount();
    virtual ContactInfo* CarvedRecord(int i);

private:
    void Scan();
    void LoadPhotos();
    void ClearPhotos();
    void MergeCarved();
    int OnRow(int columns, char** values, char** names);
    void Append(CContactChunk&& record);

    // In the order the records were made; a deque keeps each record at a
    // fixed address as the list grows and gives GetItem constant time.
    std::deque<CContactChunk> m_records;
    // Person's record id (as SQLite renders it) -> photo bytes, owned here
    // (allocated with new[]).
    std::map<std::string, tagImageDatas> m_photos;
    std::string m_imageSqlite;
    // The matching numbers of every record listed in this scan, for the
    // carved duplicate rule.
    std::unordered_set<std::string> m_numbers;
};

// Turns a carved address-book record into a deleted contact record.
class QContactAdapter {
public:
    // A record marked deleted with the carved name, the carved number (in
    // UTF-8, without its calling code when it is an international number, and
    // without hyphens) in both number fields and the type label "Moblie". A
    // null info gives an empty record not marked deleted.
    static CContactChunk Info2Chunk(const ContactInfo* info);
};
