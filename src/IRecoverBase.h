#pragma once
// The abstract base of the scan engines: a worker thread (QUtilThread) and an
// exportable data set (ISerialable) in one. A result page holds its engine for
// its whole life and drives it from the GUI thread:
//   Parse(path, callback)  start a scan of one database on a worker
//   IsParsed, Reset        whether a scan was started; drop the results
//   GetItemCount, GetItem  read the records by position
//   ResetRef ... GetRef    the ticked and unticked counts for select-all
//   Save, Unsave           export the ticked records
//
// A running scan is always stopped and waited for before the engine is
// reset, started again or destroyed, so the worker never sees its records
// change under it. Engines' destructors must stop() before releasing their
// own members.
#include "src/DataChunk.h"
#include "src/IRecoverCallback.h"
#include "src/SqliteHandleKeeper.h"
#include "src/UtilThread.h"

#include <string>

class IBaseSerial;
class QRecoverCallbackAdapter;

// Implemented by each engine: Serial writes its ticked records into a
// writer; DeSerial reads nothing back (both engines leave it empty).
class ISerialable {
public:
    virtual void Serial(IBaseSerial* writer) = 0;
    virtual void DeSerial(IBaseSerial* writer) = 0;

protected:
    // Engines are never destroyed through this interface.
    virtual ~ISerialable() = default;
};

// Stored by SetCheck, returned by GetCheck; 1 is the only value ever used.
enum CheckState : int {
    CHECK_STATE_DEFAULT = 1,
};

class IRecoverBase : public QUtilThread, public ISerialable {
public:
    IRecoverBase();
    // Stops a running scan, then Unsave().
    ~IRecoverBase() override;

    virtual RecoverType type() = 0;

    // Starts a scan of path reporting to callback (either may be null; a null
    // callback swallows the reports). Stops a running scan first (its end
    // report reaches its page before the new begin report), stores path,
    // zeroes index and total, sends the begin report on the calling thread
    // (the page resets the engine there), sets the parsed flag and starts
    // the worker. Returns true when the worker runs. When no worker can be
    // started it sends the end report, clears the parsed flag and returns
    // false. Refused (false, no report) while this engine waits for its
    // worker (a call from the events that wait processes) and from inside
    // this engine's own Parse (its begin report).
    virtual bool Parse(const char* path, IRecoverCallback* callback);
    virtual bool IsParsed();
    // Stops a running scan, clears the parsed flag and the tick counts.
    // Engines extend it to empty their lists; every IDataChunk pointer handed
    // out before is then invalid. Safe to call from the events processed
    // while this engine waits for its worker: it waits for the same worker
    // first.
    virtual void Reset();

    virtual CheckState GetCheck();
    virtual void SetCheck(CheckState state);

    // Tick counters for the page's select-all box (GUI thread only).
    virtual void ResetRef();                // both counts become 0
    virtual void InitRef(bool& tick);       // counts one record as ticked or not
    virtual void DelRef(bool& tick);        // uncounts one record
    virtual void MoveRef(bool& tick);       // one record toggled to tick
    // 2 when nothing is unticked (including no record), 1 when nothing is
    // ticked, 3 otherwise.
    virtual int GetRef();

    // The engine's own count of records in the database at path.
    virtual unsigned long long CalcCount(const char* path) = 0;
    virtual unsigned long long GetItemCount() = 0;
    // Null when index is out of range.
    virtual IDataChunk* GetItem(unsigned long long index) = 0;

    // Exports the ticked records to path, the writer chosen by the extension;
    // returns whether the file was written. reserved is unused.
    virtual bool Save(const char* path, void* reserved);
    // Releases the held writer, if any, and clears it.
    virtual void Unsave();

    virtual void SetFromiOS(bool fromiOS);

    // Runs sql on db, a query yielding one number, and returns that number
    // (leading decimal digits of the first cell of the first row). Every
    // failure and an empty or NULL result give 0; *ok (when ok is set) tells
    // whether the query ran. Worker-side; engines that override
    // CalcCount(const char*) call it as IRecoverBase::CalcCount.
    virtual unsigned long long CalcCount(sqlite3* db, const char* sql, bool* ok);

    // Adds years to the leading number of a "year-..." date text; false
    // (date unchanged) when date has no "-".
    bool incYear(std::string& date, int years);

protected:
    // A scan was started and has not been reset or stopped in its rows. The
    // worker clears it when it sees a stop request during its rows.
    std::atomic<bool> m_bParsed{false};
    CheckState m_checkState = CHECK_STATE_DEFAULT;
    // The database given to the last Parse.
    std::string m_strPath;
    // The current scan's adapter, made by Parse. The worker takes it into an
    // ObjectHandleKeeper first thing in OnExecute and so owns it from then
    // on; once that scan has ended the pointer must not be used again.
    QRecoverCallbackAdapter* m_adapter = nullptr;
    // Records made in the current scan; a new record is reported with the
    // value before the increment.
    unsigned long long m_index = 0;
    // The engine's count query at the start of the scan; sent with every report.
    unsigned long long m_total = 0;
    // Never stored by the system; released by Unsave.
    IBaseSerial* m_serial = nullptr;
    bool m_bFromiOS = false;
    unsigned long long m_checkedCount = 0;
    unsigned long long m_uncheckedCount = 0;

private:
    // True while Parse of this engine is running.
    bool m_inParse = false;
};
