/*
 * Wraps a C stdio stream and gathers write, flush and close errors in one flag, so a writer can
 * ignore single writes and judge the file by what Close returns.
 */
#include "src/win_serial/SerialFile.h"

#include <cerrno>
#include <cstring>

Q_LOGGING_CATEGORY(lcSerial, "rr.serial")

CSerialFile::CSerialFile(const char* path)
{
    if (!path || !*path) {
        qCWarning(lcSerial) << Q_FUNC_INFO << "no target path";
        return;
    }
    m_path = path;
    m_file = std::fopen(path, "wb");
    if (!m_file)
        qCWarning(lcSerial) << Q_FUNC_INFO << "cannot create" << path << std::strerror(errno);
}

CSerialFile::~CSerialFile()
{
    Close();
}

void CSerialFile::Write(const std::string& bytes)
{
    Write(bytes.data(), bytes.size());
}

void CSerialFile::Write(const char* bytes, size_t length)
{
    if (!ok() || !length)
        return;
    if (std::fwrite(bytes, 1, length, m_file) != length) {
        qCWarning(lcSerial) << Q_FUNC_INFO << "write failed on" << m_path.c_str() << std::strerror(errno);
        m_failed = true;
    }
}

bool CSerialFile::Close()
{
    if (!m_file)
        return false;
    // Buffered bytes may fail only when flushed, so earlier writes that looked successful do not
    // settle the result.
    if (std::fflush(m_file) != 0 || std::ferror(m_file))
        m_failed = true;
    if (std::fclose(m_file) != 0)
        m_failed = true;
    // With the handle cleared, the destructor's Close after an explicit one does nothing.
    m_file = nullptr;
    if (m_failed)
        qCWarning(lcSerial) << Q_FUNC_INFO << "could not complete" << m_path.c_str();
    return !m_failed;
}
