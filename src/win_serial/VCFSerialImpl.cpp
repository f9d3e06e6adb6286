/*
 * Turns the buffered property stream into contact cards in one pass: SaveToFile keeps the latest
 * name and number while it walks the records, then pastes both into a fixed template as an item
 * ends. EscapeText runs when a value is captured, so the kept copies must not be escaped again.
 */
#include "src/win_serial/VCFSerialImpl.h"

#include "src/win_serial/SerialFile.h"

namespace {

// RFC 2426 text value escaping: backslash, comma and semicolon get a
// backslash, and a line break (CR LF, CR or LF) becomes "\n".
std::string EscapeText(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case ',': out += "\\,"; break;
        case ';': out += "\\;"; break;
        case '\r':
            // Taking the LF together with its CR keeps CR LF a single break, so it yields one
            // escape and not two.
            if (i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            out += "\\n";
            break;
        case '\n': out += "\\n"; break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace

bool CVCFSerialImpl::SaveToFile(const char* path)
{
    CSerialFile file(path);
    std::string name;
    std::string number;
    // Never reset between items: counting from 0, strings 1 and 5 are names, 2 and 6 numbers.
    unsigned long long counter = 0;
    bool first = true;
    for (const PropertyList& properties : m_items) {
        for (const VCFSerialData& record : properties) {
            if (!record.value || !record.size || record.type != SERIAL_STRING)
                continue;
            if (counter % 4 == 1)
                name = EscapeText(SerialValueText(record));
            else if (counter % 4 == 2)
                number = EscapeText(SerialValueText(record));
            ++counter;
        }
        // Skipping after the inner loop lets strings in the first item still advance the counter.
        if (first) {
            first = false;
            continue;
        }
        file.Write("BEGIN:VCARD\nVERSION:3.0\nFN;CHARSET=UTF-8:" + name
                   + "\nN;LANGUAGE=en-us;CHARSET=UTF-8:" + name
                   + ";;;;\nTEL;CELL;VOICE;CHARSET=UTF-8:" + number
                   + "\nEND:VCARD\n");
    }
    return file.Close();
}

void CVCFSerialImpl::Release()
{
    delete this;
}
