/*
 * Builds the contact list in one pass on the worker: photos go into a map first, then each
 * address-book row becomes a record that looks its photo up there, and carved contacts are merged
 * last, against the numbers collected so far. Rows and carved contacts both go through Append,
 * which keeps the list, the number set and the reports to the page in step. Records point into the
 * photo map's buffers, so wherever photos are freed the records have to be emptied first.
 */
#include "src/ContactRecover.h"

#include "components/Deepsift/lib_Deepsift.h"
#include "src/util/BackupDatabase.h"
#include "src/QRecoverCallbackAdapter.h"
#include "src/SingleAnalysis.h"
#include "src/common/QIAnyUtil.h"
#include "src/country/CountryCode.h"
#include "src/util/StringConverter.h"
#include "src/win_serial/IBaseSerial.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <new>

Q_LOGGING_CATEGORY(lcContacts, "recover.contacts")

namespace {

// Uses the same join as kValueQuery, so the total matches the rows that query yields; carved
// contacts are not part of it.
const char kCountQuery[] =
    "select count(record_id) from ABMultiValue,ABPerson where ABMultiValue.record_id = ABPerson.ROWID";
// Spaces and hyphens are stripped in the query, so "555-0100" arrives as "5550100". OnRow
// recognises columns by name, which is why the stripped value is given the name "value" again.
const char kValueQuery[] =
    "select record_id,replace(replace(value,' ',''),'-','') as value,label,First,Last "
    "from ABMultiValue,ABPerson where ABMultiValue.record_id = ABPerson.ROWID";
// LoadPhotos reads these columns by position, id at 0 and data at 1, so their order must stay.
const char kPhotoQuery[] = "select record_id as id, data, crop_width as width from ABFullSizeImage";

// The number both number fields of a record hold: the value itself, without
// its calling code when it is a phone number in international form.
std::string MatchNumber(std::string value)
{
    if (CContactRecover::IsInternationalNumber(value))
        CCountryCode::EraseArea(value);
    return value;
}

} // namespace

CContactRecover::CContactRecover() = default;

CContactRecover::~CContactRecover()
{
    // The worker writes to the members of this class, so it has to end while they still exist.
    stop();
    ClearPhotos();
}

void CContactRecover::SetImageSqlite(std::string path)
{
    m_imageSqlite = std::move(path);
}

RecoverType CContactRecover::type()
{
    return RECOVER_CONTACTS;
}

void CContactRecover::Reset()
{
    IRecoverBase::Reset();
    // The records go before the photos, since each record's photo points to a buffer that
    // ClearPhotos frees.
    m_records.clear();
    m_numbers.clear();
    ClearPhotos();
}

void CContactRecover::ClearPhotos()
{
    // The buffers were allocated as unsigned char arrays, so the pointer is cast back to that type
    // before delete[].
    for (auto& entry : m_photos)
        delete[] static_cast<unsigned char*>(entry.second.data);
    m_photos.clear();
}

unsigned long long CContactRecover::CalcCount(const char* path)
{
    sqlite3* db = OpenBackupDatabase(path ? path : "");
    if (!db)
        return 0;
    HandleKeeper<sqlite3*, Sqlite3HandleFree> dbKeeper(db);
    return IRecoverBase::CalcCount(db, kCountQuery, nullptr);
}

unsigned long long CContactRecover::GetItemCount()
{
    return m_records.size();
}

IDataChunk* CContactRecover::GetItem(unsigned long long index)
{
    return index < m_records.size() ? &m_records[index] : nullptr;
}

std::string CContactRecover::ExplainGenre(std::string& label)
{
    static const char* const kLabels[] = {
        "Moblie", "iPhone", "Home", "Office", "Primary", "Home Fax", "Office Fax", "BBQ", "Others",
    };
    // Only a single digit from 1 to 9 is a known code: "4" picks index 3, "Office", while "0" and
    // "10" are "Undefined".
    if (label.size() == 1 && label[0] >= '1' && label[0] <= '9')
        return kLabels[label[0] - '1'];
    return "Undefined";
}

bool CContactRecover::IsInternationalNumber(const std::string& value)
{
    // Only the first character that is neither space nor hyphen counts: " -+44" is international,
    // "a+b" is not, and a value of nothing but spaces and hyphens finds no such character and is
    // not either.
    const size_t first = value.find_first_not_of(" -");
    return first != std::string::npos && value[first] == '+';
}

int CContactRecover::CarvedCount()
{
    return QSingleAnalysis::InstanceAnalysis()->GetContactsCount();
}

ContactInfo* CContactRecover::CarvedRecord(int i)
{
    return QSingleAnalysis::InstanceAnalysis()->GetContactInfo(i);
}

void CContactRecover::OnExecute()
{
    named("ContactRecover");
    if (!m_adapter) {
        QIAnyUtil::s_contactCount = 0;
        return;
    }
    // Destroying the adapter sends the page its end report, after the count.
    ObjectHandleKeeper<QRecoverCallbackAdapter*> adapterKeeper(m_adapter);
    Scan();
    QIAnyUtil::s_contactCount = static_cast<int>(m_records.size());
    // Cleared before the function ends and the adapter goes, so that a later run without a new
    // adapter takes the early return above.
    m_adapter = nullptr;
}

void CContactRecover::Scan()
{
    // Emptied before LoadPhotos, which may free buffers the old records point to. The photos in
    // turn must be loaded before the query runs, because OnRow attaches them while it builds each
    // record.
    m_records.clear();
    m_numbers.clear();
    if (!m_imageSqlite.empty())
        LoadPhotos();

    sqlite3* db = OpenBackupDatabase(m_strPath);
    if (!db) {
        qCDebug(lcContacts) << "cannot open the address book";
        return;
    }
    HandleKeeper<sqlite3*, Sqlite3HandleFree> dbKeeper(db);
    // Needed before the query starts, as Append passes the total along with every record it
    // reports.
    m_total = CalcCount(db, kCountQuery, nullptr);

    char* message = nullptr;
    const int rc = sqlite3_exec(db, kValueQuery, &CContactRecover::sqlite3_callback, this, &message);
    HandleKeeper<void*, Sqlite3MemHandleFree> messageKeeper(message);
    // A stop request ends up here too: OnRow returns 1, sqlite3_exec then gives SQLITE_ABORT, and
    // the carved contacts are not merged. Records made up to then stay listed.
    if (rc != SQLITE_OK)
        return;
    MergeCarved();
}

void CContactRecover::LoadPhotos()
{
    // Photos are an extra: without a readable images table the contacts are
    // still listed, only without photos.
    sqlite3* db = OpenBackupDatabase(m_imageSqlite);
    if (!db) {
        qCDebug(lcContacts) << "no images database; contacts come without photos";
        return;
    }
    HandleKeeper<sqlite3*, Sqlite3HandleFree> dbKeeper(db);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, kPhotoQuery, -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
        // Finalizing a null statement does nothing, so this serves both ways of failing.
        sqlite3_finalize(stmt);
        qCDebug(lcContacts) << "no usable photo table; contacts come without photos";
        return;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // SQLite keeps this memory only until the next step or finalize, so the bytes are copied
        // into a buffer of the engine's own.
        const void* blob = sqlite3_column_blob(stmt, 1);
        const int size = sqlite3_column_bytes(stmt, 1);
        // Read as text because OnRow looks photos up by the record_id text that sqlite3_exec hands
        // it.
        const unsigned char* id = sqlite3_column_text(stmt, 0);
        if (!blob || !id || size <= 0)
            continue;
        // A photo too large for memory is left out rather than ending the scan.
        unsigned char* bytes = new (std::nothrow) unsigned char[static_cast<size_t>(size)];
        if (!bytes)
            continue;
        std::memcpy(bytes, blob, static_cast<size_t>(size));
        tagImageDatas& photo = m_photos[reinterpret_cast<const char*>(id)];
        // The last row of a person wins; the bytes it replaces belong to no
        // record any more, since the record list was emptied for this scan.
        delete[] static_cast<unsigned char*>(photo.data);
        photo.data = bytes;
        photo.size = static_cast<unsigned int>(size);
    }
    sqlite3_finalize(stmt);
}

// sqlite3_exec takes a plain function, so the engine travels as the context pointer and the row is
// passed on to its OnRow.
int CContactRecover::sqlite3_callback(void* engine, int columns, char** values, char** names)
{
    if (!engine)
        return 0;
    return static_cast<CContactRecover*>(engine)->OnRow(columns, values, names);
}

void CContactRecover::Append(CContactChunk&& record)
{
    record.owner = this;
    // The number is copied into the set before the record is moved from. The page is then given
    // the address of the listed element, not of the argument, which ends with the caller.
    m_numbers.insert(record.matchNumber);
    m_records.push_back(std::move(record));
    if (m_adapter)
        m_adapter->DoReceive(type(), &m_records.back(), m_index, m_total);
    ++m_index;
}

int CContactRecover::OnRow(int columns, char** values, char** names)
{
    if (isStoped()) {
        m_bParsed = false;
        return 1;
    }
    CContactChunk record;
    for (int i = 0; i < columns; ++i) {
        // SQL NULL arrives as a null pointer; the field it belongs to then stays empty.
        if (!values || !names || !values[i] || !names[i])
            continue;
        const char* column = names[i];
        std::string value = values[i];
        if (std::strcmp(column, "record_id") == 0) {
            record.recordId = value;
        } else if (std::strcmp(column, "value") == 0) {
            record.matchNumber = MatchNumber(value);
            record.number = record.matchNumber;
        } else if (std::strcmp(column, "label") == 0) {
            record.typeLabel = ExplainGenre(value);
        } else if (std::strcmp(column, "First") == 0) {
            // First and Last join correctly in either column order: "Ann" then "Lee" gives "Ann
            // Lee", and "Lee" then "Ann" gives it too. With one of them missing, the other stands
            // alone without a stray space.
            record.name = record.name.empty() ? value : value + " " + record.name;
        } else if (std::strcmp(column, "Last") == 0) {
            record.name = record.name.empty() ? value : record.name + " " + value;
        }
    }
    // Looked up after the loop, when recordId is known wherever its column stands. Only the
    // pointer and size are taken over, so the rows of one person share one buffer.
    auto photo = m_photos.find(record.recordId);
    if (photo != m_photos.end())
        record.photo = photo->second;
    Append(std::move(record));
    return 0;
}

void CContactRecover::MergeCarved()
{
    for (int i = 0; i < CarvedCount(); ++i) {
        const ContactInfo* info = CarvedRecord(i);
        if (!info)
            continue;
        if (isStoped())
            return;
        CContactChunk record = QContactAdapter::Info2Chunk(info);
        // A carved contact is a repeat when a record with its number is
        // already listed; a number of two bytes or fewer says too little to
        // stand on its own, so it is kept only in an empty list.
        const bool repeat = record.matchNumber.size() > 2
                                ? m_numbers.count(record.matchNumber) != 0
                                : !m_records.empty();
        // Append adds the number of each carved contact it lists to m_numbers, so a second carved
        // copy of a longer number is dropped as well.
        if (repeat)
            continue;
        Append(std::move(record));
        QIAnyUtil::s_contactCount = static_cast<int>(m_records.size());
    }
}

void CContactRecover::Serial(IBaseSerial* writer)
{
    if (!writer)
        return;
    writer->WriteItemBegin("Contacts", -1);
    // Unticked records are skipped, but the "Contacts" item around them is written even when none
    // is ticked. Each WriteItemBegin needs its own WriteItemEnd to keep the nesting right.
    for (const CContactChunk& record : m_records) {
        if (!record.checked)
            continue;
        writer->WriteItemBegin("Item", -1);
        writer->WriteString_Property("id", record.recordId.c_str());
        writer->WriteString_Property("Name", record.name.c_str());
        writer->WriteString_Property("PhoneNumber", record.number.c_str());
        writer->WriteString_Property("Type", record.typeLabel.c_str());
        writer->WriteItemEnd();
    }
    writer->WriteItemEnd();
}

void CContactRecover::DeSerial(IBaseSerial*)
{
}

CContactChunk QContactAdapter::Info2Chunk(const ContactInfo* info)
{
    CContactChunk record;
    if (!info)
        return record;
    record.deleted = true;
    if (info->name)
        record.name = info->name;
    if (info->number) {
        std::string number = MatchNumber(CStringConverter::Unicode2Utf8(std::wstring(info->number)));
        // Hyphens go because kValueQuery removes them from the listed values too, and MergeCarved
        // compares the numbers as exact text: a carved "555-0100" has to equal a listed "5550100".
        number.erase(std::remove(number.begin(), number.end(), '-'), number.end());
        record.matchNumber = number;
        record.number = number;
    }
    record.typeLabel = "Moblie";
    return record;
}
