#include "src/WhatsappRecover.h"

#include "components/Deepsift/lib_Deepsift.h"
#include "src/CarvedTextIndex.h"
#include "src/util/BackupDatabase.h"
#include "src/QRecoverCallbackAdapter.h"
#include "src/SignalSlotConnect.h"
#include "src/SingleAnalysis.h"
#include "src/common/QIAnyUtil.h"
#include "src/util/StringConverter.h"
#include "src/win_serial/IBaseSerial.h"

#include <QLoggingCategory>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

Q_LOGGING_CATEGORY(lcWhatsapp, "recover.whatsapp")

namespace {

const char kCountQuery[] = "select count(ZCONTACTJID) from ZWACHATSESSION";

// The date of a live message, decided here alone: the scan puts it into
// every message, and the bubbles and the exports show what the scan put.
// Older WhatsApp versions made the stanza id of the Unix time of the
// message, a "-" and a counter ("1400000000-7"). Current ones make it of
// hexadecimal digits ("3EB0C767D1D0A5F25B41"), of which about one in 110
// begins with ten decimal digits by chance, and keep the time in
// ZMESSAGEDATE (seconds since 2001-01-01). So the id gives the date only in
// its old form, ten ASCII digits and a "-"; every other message, one
// without an id included, is dated by ZMESSAGEDATE. A store without that
// column has nothing else to date by and reads the first ten characters of
// every id.
const char kStanzaDate[] =
    "strftime('%m-%d-%Y %H:%M:%S',datetime(substr(ZSTANZAID, 1, 10),'unixepoch','localtime'))";
const char kStanzaOrMessageDate[] =
    "case when substr(ZSTANZAID, 1, 11) glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]-' "
    "then strftime('%m-%d-%Y %H:%M:%S',datetime(substr(ZSTANZAID, 1, 10),'unixepoch','localtime')) "
    "else strftime('%m-%d-%Y %H:%M:%S',datetime(ZWAMESSAGE.ZMESSAGEDATE + 978307200,'unixepoch','localtime')) "
    "end";

bool Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Prepares(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    sqlite3_finalize(stmt);
    return rc == SQLITE_OK;
}

bool HasMessageDate(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "select 1 from pragma_table_info('ZWAMESSAGE', 'main') "
                           "where name = 'ZMESSAGEDATE' collate nocase",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
}

// Whether SQLite's plan for sql reads ZWACHATSESSION through an index rather
// than by scanning it: then the store answers the query quickly as it
// stands, in that index's order, and is read so.
bool SearchesSessions(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const std::string explain = "explain query plan " + sql;
    if (sqlite3_prepare_v2(db, explain.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    bool searched = false;
    while (!searched && sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* detail = sqlite3_column_text(stmt, 3);
        if (!detail)
            continue;
        const std::string line(reinterpret_cast<const char*>(detail));
        searched = line.compare(0, 6, "SEARCH") == 0 &&
                   line.find("ZWACHATSESSION USING ") != std::string::npos;
    }
    sqlite3_finalize(stmt);
    return searched;
}

// The message query joins every message to its sessions with an OR of two
// equalities on ZCONTACTJID. A store without an index on that column makes
// SQLite scan all sessions for every message. The store is read-only, so the
// scan copies the (small) session table into the connection's temporary
// database, in its stored order, and indexes the copy; an unqualified table
// name finds the temporary table before the main one, so the query needs no
// other table name. The copy keeps each column's affinity, and the equality
// takes its collation from the left operand (the message's column), so it
// matches exactly the same sessions.
bool ShadowSessions(sqlite3* db)
{
    if (Exec(db, "pragma temp_store = memory") &&
        Exec(db, "create temp table ZWACHATSESSION as select * from main.ZWACHATSESSION order by rowid") &&
        Exec(db, "create index temp.rr_session_contact on ZWACHATSESSION(ZCONTACTJID)"))
        return true;
    Exec(db, "drop table if exists temp.ZWACHATSESSION");
    return false;
}

// Whether some message belongs to two sessions of different addresses (its
// sender's and its receiver's); a failed check counts as yes.
bool SpansTwoSessions(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "select 1 from ZWAMESSAGE where ZFROMJID is not ZTOJID and exists (select 1 "
                           "from ZWACHATSESSION where ZWAMESSAGE.ZFROMJID = ZWACHATSESSION.ZCONTACTJID) "
                           "and exists (select 1 from ZWACHATSESSION where ZWAMESSAGE.ZTOJID = "
                           "ZWACHATSESSION.ZCONTACTJID) limit 1",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return true;
    }
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc != SQLITE_DONE;
}

bool Contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

std::string Narrow(const char* text)
{
    return text ? std::string(text) : std::string();
}

std::string Wide2Utf8(const wchar_t* text)
{
    return text ? CStringConverter::Unicode2Utf8(std::wstring(text)) : std::string();
}

// The messages of one carved chat, indexed for the duplicate test. A new
// message duplicates an earlier one when either date contains the other and
// either text contains the other. Dates are grouped by length and text, so
// that an earlier date can be found among the substrings of the new one (or,
// for longer dates, by containment of the new one) without walking every
// message; carved dates all have the same length, so this is one lookup.
// The texts of one date are held in an index that answers the text half of
// the test without walking them either (carved ids that do not start with a
// Unix time all give one date). An empty date lies in every date: the test
// for it asks one index over the whole chat, made when first needed.
class CarvedChat {
public:
    explicit CarvedChat(CWhatsappChunk* chat) : m_chat(chat) {}

    CWhatsappChunk* chat() const { return m_chat; }

    bool HasDuplicate(const std::string& date, const std::string& text)
    {
        if (date.empty()) {
            if (!m_anyDate) {
                m_anyDate = std::make_unique<CarvedTextIndex>();
                for (const CMessageContext& message : m_chat->messages)
                    m_anyDate->Add(message.text);
            }
            return m_anyDate->Related(text);
        }
        for (const auto& group : m_byDate) {
            const size_t length = group.first;
            const auto& dates = group.second;
            if (length <= date.size()) {
                std::set<std::string> parts;
                for (size_t at = 0; at + length <= date.size(); ++at)
                    parts.insert(date.substr(at, length));
                for (const std::string& part : parts) {
                    auto found = dates.find(part);
                    if (found != dates.end() && found->second.Related(text))
                        return true;
                }
            } else {
                for (const auto& entry : dates) {
                    if (Contains(entry.first, date) && entry.second.Related(text))
                        return true;
                }
            }
        }
        return false;
    }

    void Add(const CMessageContext& message)
    {
        m_byDate[message.datetime.size()][message.datetime].Add(message.text);
        if (m_anyDate)
            m_anyDate->Add(message.text);
    }

private:
    CWhatsappChunk* m_chat;
    std::map<size_t, std::unordered_map<std::string, CarvedTextIndex>> m_byDate;
    std::unique_ptr<CarvedTextIndex> m_anyDate;
};

} // namespace

CWhatsappRecover::CWhatsappRecover() = default;

CWhatsappRecover::~CWhatsappRecover()
{
    stop();
}

RecoverType CWhatsappRecover::type()
{
    return RECOVER_WHATSAPP;
}

void CWhatsappRecover::Reset()
{
    IRecoverBase::Reset();
    m_chats.clear();
    m_addressMap.clear();
}

unsigned long long CWhatsappRecover::CalcCount(const char* path)
{
    sqlite3* db = OpenBackupDatabase(path ? path : "");
    if (!db)
        return 0;
    HandleKeeper<sqlite3*, Sqlite3HandleFree> dbKeeper(db);
    return IRecoverBase::CalcCount(db, kCountQuery, nullptr);
}

unsigned long long CWhatsappRecover::GetItemCount()
{
    return m_chats.size();
}

IDataChunk* CWhatsappRecover::GetItem(unsigned long long index)
{
    return index < m_chats.size() ? &m_chats[index] : nullptr;
}

std::string CWhatsappRecover::ExplainFlag(std::string& flag)
{
    if (flag == "1")
        return "Sent";
    if (flag == "0")
        return "Received";
    return "Unknown";
}

std::string CWhatsappRecover::MessageQuery(bool hasMessageDate, bool orderSessions)
{
    std::string sql =
        "select ZWAMESSAGE.[Z_PK], ZMEDIALOCALPATH as path, ZISFROMME as flags,ZMESSAGETYPE as type, ";
    sql += hasMessageDate ? kStanzaOrMessageDate : kStanzaDate;
    sql += " as datetime, ZLASTMESSAGEDATE, ZCONTACTJID as address, ZPARTNERNAME as name, ZTEXT as text "
           "from ZWAMESSAGE, ZWACHATSESSION on (ZWAMESSAGE.ZFROMJID = ZWACHATSESSION.ZCONTACTJID or "
           "ZWAMESSAGE.ZTOJID = ZWACHATSESSION.ZCONTACTJID) left join ZWAMEDIAITEM on "
           "ZWAMEDIAITEM.[ZMESSAGE] = ZWAMESSAGE.[Z_PK] order by ZWAMESSAGE.[Z_PK]";
    if (orderSessions)
        sql += ", ZWACHATSESSION.rowid";
    return sql;
}

int CWhatsappRecover::ExecMessageQuery(sqlite3* db, int (*callback)(void*, int, char**, char**),
                                       void* argument, char** message)
{
    const bool hasMessageDate = HasMessageDate(db);
    bool shadowed = !SearchesSessions(db, MessageQuery(hasMessageDate, false)) && ShadowSessions(db);
    // A scan of the store gives the rows of one message in the stored order
    // of its sessions. The indexed copy gives the sessions of one address in
    // that order too (the index breaks ties by row id), but the sessions of
    // a message's two addresses by address; only then is the order asked
    // for. SQLite's sorter keeps rows of equal keys in the order the join
    // made them, so the media items of one message keep the order of the
    // store's own plan.
    bool orderSessions = shadowed && SpansTwoSessions(db);
    if (orderSessions && !Prepares(db, MessageQuery(hasMessageDate, true))) {
        // A copy whose row ids cannot be named (a session column called
        // rowid) cannot be ordered so; read the store itself.
        Exec(db, "drop table if exists temp.ZWACHATSESSION");
        shadowed = false;
        orderSessions = false;
    }
    return sqlite3_exec(db, MessageQuery(hasMessageDate, orderSessions).c_str(), callback, argument,
                        message);
}

int CWhatsappRecover::CarvedCount()
{
    return QSingleAnalysis::InstanceAnalysis()->GetWhatsCount();
}

WhatsAppInfo* CWhatsappRecover::CarvedRecord(int i)
{
    return QSingleAnalysis::InstanceAnalysis()->GetWhatsAppInfo(i);
}

void CWhatsappRecover::OnExecute()
{
    named("WhatsAppRecover");
    if (!m_adapter) {
        QIAnyUtil::s_whatsappCount = 0;
        SignalSlotConnect::GetObj()->SendSignalRefreshView();
        return;
    }
    // Destroying the adapter sends the page its end report, after the count
    // and the refresh request below.
    ObjectHandleKeeper<QRecoverCallbackAdapter*> adapterKeeper(m_adapter);
    Scan();
    // The reports still travelling in the adapter's run reach the page
    // before the refresh request does.
    m_adapter->Flush();
    QIAnyUtil::s_whatsappCount = static_cast<int>(m_chats.size());
    SignalSlotConnect::GetObj()->SendSignalRefreshView();
    m_adapter = nullptr;
}

void CWhatsappRecover::Scan()
{
    m_chats.clear();
    m_addressMap.clear();

    sqlite3* db = OpenBackupDatabase(m_strPath);
    if (!db) {
        qCDebug(lcWhatsapp) << "cannot open the chat store";
        return;
    }
    HandleKeeper<sqlite3*, Sqlite3HandleFree> dbKeeper(db);
    m_total = CalcCount(db, kCountQuery, nullptr);
    char* message = nullptr;
    const int rc = ExecMessageQuery(db, &CWhatsappRecover::sqlite3_callback, this, &message);
    HandleKeeper<void*, Sqlite3MemHandleFree> messageKeeper(message);
    if (rc != SQLITE_OK)
        return;
    MergeCarved();
}

int CWhatsappRecover::sqlite3_callback(void* engine, int columns, char** values, char** names)
{
    if (!engine)
        return 0;
    return static_cast<CWhatsappRecover*>(engine)->OnRow(columns, values, names);
}

CWhatsappChunk& CWhatsappRecover::AppendUnreported(CWhatsappChunk&& chat)
{
    chat.owner = this;
    chat.index = static_cast<unsigned int>(m_chats.size());
    m_chats.push_back(std::move(chat));
    return m_chats.back();
}

void CWhatsappRecover::Report(CWhatsappChunk* newChat)
{
    // A new chat is reported with the index it was made with, then the index
    // moves on; a message added to a chat already reported keeps the index.
    m_adapter->DoReceive(type(), newChat, m_index, m_total);
    if (newChat)
        ++m_index;
}

int CWhatsappRecover::OnRow(int columns, char** values, char** names)
{
    if (isStoped()) {
        m_bParsed = false;
        return 1;
    }
    // Every row of a large store passes here: the columns are only pointed
    // at until the row is known to make a message, which is then filled in
    // place in its chat.
    const char* name = "";
    const char* address = "";
    const char* flags = nullptr;
    const char* text = "";
    const char* datetime = "";
    const char* path = "";
    const char* msgType = "";
    for (int i = 0; i < columns; ++i) {
        if (!values || !names || !values[i] || !names[i])
            continue;
        const char* column = names[i];
        const char* value = values[i];
        if (std::strcmp(column, "name") == 0)
            name = value;
        else if (std::strcmp(column, "address") == 0)
            address = value;
        else if (std::strcmp(column, "flags") == 0)
            flags = value;
        else if (std::strcmp(column, "text") == 0)
            text = value;
        else if (std::strcmp(column, "datetime") == 0)
            datetime = value;
        else if (std::strcmp(column, "path") == 0)
            path = value;
        else if (std::strcmp(column, "type") == 0)
            msgType = value;
    }
    if (*text == '\0')
        text = path;
    if (*text == '\0')
        return 0;

    m_key.assign(address);
    auto entry = m_addressMap.try_emplace(m_key, nullptr);
    const bool known = !entry.second;
    CWhatsappChunk* chat = entry.first->second;
    if (!known) {
        CWhatsappChunk fresh;
        fresh.name = name;
        fresh.address = m_key;
        fresh.mediaPath = path;
        chat = &AppendUnreported(std::move(fresh));
        entry.first->second = chat;
    }
    CMessageContext& message = chat->messages.emplace_back();
    message.datetime = datetime;
    message.text = text;
    message.showText = message.text;
    if (flags) {
        m_flag.assign(flags);
        message.direction = ExplainFlag(m_flag);
    }
    message.msgType = msgType;
    Report(known ? nullptr : chat);
    return 0;
}

void CWhatsappRecover::MergeCarved()
{
    // Carved messages form chats of their own, keyed by address apart from
    // the live chats, so a carved message never joins a live chat.
    std::unordered_map<std::string, CarvedChat> carvedChats;
    for (int i = 0; i < CarvedCount(); ++i) {
        const WhatsAppInfo* info = CarvedRecord(i);
        if (!info)
            continue;
        if (isStoped())
            return;
        const std::string partner = Narrow(info->partner);
        const std::string address = Wide2Utf8(info->jid);
        const std::string date = Wide2Utf8(info->date);
        const std::string text = Narrow(info->text);
        if (text.empty())
            continue;

        CMessageContext message;
        message.datetime = date;
        message.text = text;
        message.showText = text;

        auto found = carvedChats.find(address);
        if (found == carvedChats.end()) {
            CWhatsappChunk chat;
            chat.deleted = true;
            chat.name = partner;
            chat.address = address;
            chat.messages.push_back(std::move(message));
            CWhatsappChunk& appended = AppendUnreported(std::move(chat));
            Report(&appended);
            CarvedChat& carved = carvedChats.emplace(address, CarvedChat(&appended)).first->second;
            carved.Add(appended.messages.back());
            continue;
        }
        CarvedChat& carved = found->second;
        CWhatsappChunk* chat = carved.chat();
        const bool duplicate = carved.HasDuplicate(date, text);
        if (chat->name.empty() && !partner.empty())
            chat->name = partner;
        if (duplicate)
            continue;
        chat->messages.push_back(std::move(message));
        carved.Add(chat->messages.back());
        Report(nullptr);
    }
}

void CWhatsappRecover::Serial(IBaseSerial* writer)
{
    if (!writer)
        return;
    writer->WriteItemBegin("Messages", -1);
    for (const CWhatsappChunk& chat : m_chats) {
        if (!chat.checked)
            continue;
        writer->WriteItemBegin("Item", -1);
        writer->WriteString_Property("Name", chat.name.c_str());
        writer->WriteString_Property("Account", chat.address.c_str());
        writer->WriteItemBegin("Contents", -1);
        for (const CMessageContext& message : chat.messages) {
            writer->WriteItemBegin("Item", -1);
            writer->WriteString_Property("Datetime", message.datetime.c_str());
            writer->WriteString_Property("Type", message.direction.c_str());
            writer->WriteString_Property("Text", message.showText.c_str());
            writer->WriteItemEnd();
        }
        writer->WriteItemEnd();
        writer->WriteItemEnd();
    }
    writer->WriteItemEnd();
}

void CWhatsappRecover::DeSerial(IBaseSerial*)
{
}
