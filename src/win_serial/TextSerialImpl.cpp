#include "src/win_serial/TextSerialImpl.h"

#include "src/win_serial/SerialFile.h"

bool CTextSerialImpl::SaveToFile(const char* path)
{
    CSerialFile file(path);
    for (const PropertyList& properties : m_items) {
        for (const TextSerialData& record : properties) {
            if (!record.value || !record.size)
                continue;
            // Each property is its own write, and no buffer of fixed size
            // stands between a long name or value and the file.
            file.Write(record.name);
            file.Write(": ", 2);
            file.Write(SerialValueText(record));
            file.Write("; ", 2);
        }
        file.Write("\r\n\r\n", 4);
    }
    return file.Close();
}

void CTextSerialImpl::Release()
{
    delete this;
}
