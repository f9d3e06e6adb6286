#include "src/IRecoverBase.h"

#include "src/CoreLog.h"
#include "src/QRecoverCallbackAdapter.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

IRecoverBase::IRecoverBase() = default;

IRecoverBase::~IRecoverBase()
{
    stop();
    // Unsave is virtual, but by now only this class's override can run.
    IRecoverBase::Unsave();
}

bool IRecoverBase::Parse(const char* path, IRecoverCallback* callback)
{
    // A Parse reached from the events that this engine's own wait processes,
    // or from the page's begin report, would start a second scan while the
    // first is still being ended or set up.
    if (isWaiting() || m_inParse) {
        qCWarning(lcRecoverCore) << Q_FUNC_INFO << "refused: the engine is busy";
        return false;
    }
    m_inParse = true;
    stop();
    m_strPath = path ? path : "";
    m_index = 0;
    m_total = 0;
    // The constructor sends the begin report here, on this thread; the page
    // resets the engine from it.
    auto* adapter = new QRecoverCallbackAdapter(callback, nullptr);
    m_adapter = adapter;
    m_bParsed = true;
    const bool started = start();
    if (!started) {
        // No worker will ever end the scan: end it here so the page gets the
        // end report it waits for, and so a later refresh tries again.
        m_adapter = nullptr;
        m_bParsed = false;
        delete adapter;
    }
    m_inParse = false;
    return started;
}

bool IRecoverBase::IsParsed()
{
    return m_bParsed;
}

void IRecoverBase::Reset()
{
    stop();
    m_bParsed = false;
    ResetRef();
}

CheckState IRecoverBase::GetCheck()
{
    return m_checkState;
}

void IRecoverBase::SetCheck(CheckState state)
{
    m_checkState = state;
}

void IRecoverBase::ResetRef()
{
    m_checkedCount = 0;
    m_uncheckedCount = 0;
}

void IRecoverBase::InitRef(bool& tick)
{
    if (tick)
        ++m_checkedCount;
    else
        ++m_uncheckedCount;
}

void IRecoverBase::DelRef(bool& tick)
{
    if (tick)
        --m_checkedCount;
    else
        --m_uncheckedCount;
}

void IRecoverBase::MoveRef(bool& tick)
{
    if (tick) {
        ++m_checkedCount;
        --m_uncheckedCount;
    } else {
        --m_checkedCount;
        ++m_uncheckedCount;
    }
}

int IRecoverBase::GetRef()
{
    if (m_uncheckedCount == 0)
        return 2;
    if (m_checkedCount == 0)
        return 1;
    return 3;
}

void IRecoverBase::SetFromiOS(bool fromiOS)
{
    m_bFromiOS = fromiOS;
}

unsigned long long IRecoverBase::CalcCount(sqlite3* db, const char* sql, bool* ok)
{
    char** table = nullptr;
    int rows = 0;
    int columns = 0;
    char* message = nullptr;
    const int rc = sqlite3_get_table(db, sql, &table, &rows, &columns, &message);
    if (ok)
        *ok = rc == SQLITE_OK;
    HandleKeeper<char**, Sqlite3TableHandleFree> tableKeeper(table);
    HandleKeeper<void*, Sqlite3MemHandleFree> messageKeeper(message);
    if (rc != SQLITE_OK || rows == 0 || columns == 0 || !table[columns])
        return 0;
    // "%llu" alone would also take a sign and wrap "-5" round to a huge count.
    const char* cell = table[columns];
    unsigned long long count = 0;
    if (!std::isdigit(static_cast<unsigned char>(cell[0]))
        || std::sscanf(cell, "%llu", &count) != 1)
        return 0;
    return count;
}

bool IRecoverBase::incYear(std::string& date, int years)
{
    const std::string::size_type dash = date.find('-');
    if (dash == std::string::npos)
        return false;
    const int year = std::atoi(date.substr(0, dash).c_str()) + years;
    date = std::to_string(year) + date.substr(dash);
    return true;
}
