#pragma once
// Conversions between the three text forms the program's own code uses:
// UTF-8 byte strings, wide strings (one code point per 32-bit wchar_t) and
// the "Ansi" 8-bit form. The 8-bit form is UTF-8 whatever the process
// locale, so every character is held in every direction. Counts are explicit,
// so NUL characters pass through. Malformed UTF-8 decodes to U+FFFD.
#include <string>
#include <QString>
#include <QByteArray>

class CStringConverter {
public:
    static std::string Unicode2Utf8(std::wstring text)
    {
        const QByteArray bytes =
            QString::fromWCharArray(text.data(), static_cast<int>(text.size())).toUtf8();
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }

    static std::wstring Utf82Unicode(std::string text)
    {
        const QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
        // No UTF-8 text has more code points than bytes.
        std::wstring out(text.size() + 1, L'\0');
        const int n = s.toWCharArray(&out[0]);
        out.resize(static_cast<size_t>(n < 0 ? 0 : n));
        return out;
    }

    static std::string Unicode2Ansi(std::wstring text)
    {
        // The 8-bit form is UTF-8 on every platform this program runs on.
        return Unicode2Utf8(std::move(text));
    }

    static std::string Utf82Ansi(std::string text)
    {
        return Unicode2Ansi(Utf82Unicode(std::move(text)));
    }
};
