#pragma once
// Sample data shaped like the two engines' export trees, and the few tools
// the writer tests share: reading a file whole and running a Python checker.

#include "src/win_serial/IBaseSerial.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace serialtest {

struct Message {
    std::string datetime, type, text;
};
struct Chat {
    std::string name, account;
    std::vector<Message> messages;
};
struct Contact {
    std::string id, name, number, type;
};

// The chat engine's tree: Messages / Item(Name, Account) / Contents /
// Item(Datetime, Type, Text).
inline void WriteChats(IBaseSerial& w, const std::vector<Chat>& chats)
{
    w.WriteItemBegin("Messages", -1);
    for (const Chat& chat : chats) {
        w.WriteItemBegin("Item", -1);
        w.WriteString_Property("Name", chat.name.c_str());
        w.WriteString_Property("Account", chat.account.c_str());
        w.WriteItemBegin("Contents", -1);
        for (const Message& m : chat.messages) {
            w.WriteItemBegin("Item", -1);
            w.WriteString_Property("Datetime", m.datetime.c_str());
            w.WriteString_Property("Type", m.type.c_str());
            w.WriteString_Property("Text", m.text.c_str());
            w.WriteItemEnd();
        }
        w.WriteItemEnd();
        w.WriteItemEnd();
    }
    w.WriteItemEnd();
}

// The contacts engine's tree: Contacts / Item(id, Name, PhoneNumber, Type).
inline void WriteContacts(IBaseSerial& w, const std::vector<Contact>& contacts)
{
    w.WriteItemBegin("Contacts", -1);
    for (const Contact& c : contacts) {
        w.WriteItemBegin("Item", -1);
        w.WriteString_Property("id", c.id.c_str());
        w.WriteString_Property("Name", c.name.c_str());
        w.WriteString_Property("PhoneNumber", c.number.c_str());
        w.WriteString_Property("Type", c.type.c_str());
        w.WriteItemEnd();
    }
    w.WriteItemEnd();
}

// CJK, emoji, the characters that mean something to the formats, line
// breaks and empty values.
inline std::vector<Chat> SampleChats()
{
    return {
        {"\xE5\xBC\xA0\xE4\xB8\x89", "8613800138000@s.whatsapp.net",
         {{"2024-01-02 03:04:05", "Received", "Hello; world: <a & b> \"q\" 'x'"},
          {"2024-01-02 03:05:00", "Sent", "\xE5\xA4\x9A\xE8\xA1\x8C\r\nline\n\xF0\x9F\x98\x80"},
          {"", "", ""}}},
        {"", "", {}},
    };
}

inline std::vector<Contact> SampleContacts()
{
    return {
        {"1", "\xE5\xBC\xA0\xE4\xB8\x89", "13800138000", "mobile"},
        {"2", "O'Brien; \"Bob\" <b&c>: x", "+1 555, 0100", "work"},
        {"", "", "", ""},
        {"4", "Line1\r\nLine2\nTEL:999\\end", "\xF0\x9F\x98\x80", "home"},
    };
}

// A fresh writer of type Writer, filled by fill(writer) and saved to path;
// the result of its SaveToFile.
template <typename Writer, typename Fill>
bool FillAndSave(Fill fill, const char* path)
{
    Writer writer;
    fill(static_cast<IBaseSerial&>(writer));
    return writer.SaveToFile(path);
}

inline std::string ReadFile(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return in.good();
}

// Runs a program and gives its exit code (-1 when it did not run); its
// standard output goes to *out when set.
inline int RunProgram(const QString& program, const QStringList& args, std::string* out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput().toStdString();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

inline QString Python()
{
    const QByteArray python = qgetenv("RR_PYTHON");
    return python.isEmpty() ? QStringLiteral("/usr/bin/python3") : QString::fromLocal8Bit(python);
}

inline QString SourceFile(const char* relative)
{
    return QString::fromLocal8Bit(qgetenv("RR_SOURCE_DIR")) + QLatin1Char('/') + QLatin1String(relative);
}

inline bool XmlLintAccepts(const QString& path)
{
    return RunProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}) == 0;
}

} // namespace serialtest
