#pragma once
// A file a writer fills in one pass, with every failure remembered: opening,
// any write, and the final flush and close. Diagnostics go to the
// "rr.serial" logging category; nothing is shown to the user from them.

#include <QLoggingCategory>

#include <cstdio>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcSerial)

class CSerialFile
{
public:
    // Creates path, or empties it when it exists. A null path fails.
    explicit CSerialFile(const char* path);
    ~CSerialFile();
    CSerialFile(const CSerialFile&) = delete;
    CSerialFile& operator=(const CSerialFile&) = delete;

    // Opened and no write has failed so far.
    bool ok() const { return m_file && !m_failed; }
    FILE* handle() const { return m_file; }

    void Write(const std::string& bytes);
    void Write(const char* bytes, size_t length);

    // Flushes and closes; true when the file was opened and every byte
    // reached it. Further writes are ignored.
    bool Close();

private:
    FILE* m_file = nullptr;
    std::string m_path;
    bool m_failed = false;
};
