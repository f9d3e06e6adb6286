// The export dispatch of the engine base: the writer is chosen by the
// target's extension, filled by the engine's Serial and written to the file.
#include "src/IRecoverBase.h"

#include "src/CoreLog.h"
#include "src/util/MXUtils.h"
#include "src/win_serial/ExcelSerialImpl.h"
#include "src/win_serial/IBaseSerial.h"
#include "src/win_serial/TextSerialImpl.h"
#include "src/win_serial/VCFSerialImpl.h"
#include "src/win_serial/XmlSerialImpl.h"

#include <QDir>
#include <QString>

#include <string>

namespace {

// The folder the file system will put path in: up to and including its last
// "/"; empty when there is none, or only one at index 0. A backslash is an
// ordinary character of a file name here, so it never starts a folder.
std::string FolderPart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return std::string();
    return path.substr(0, slash + 1);
}

// Only A to Z are folded; bytes of 0x80 and above are kept as they are.
std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return text;
}

bool CreateFolder(const std::string& folder)
{
    if (folder.empty())
        return true;
    if (QDir().mkpath(QString::fromUtf8(folder.c_str())))
        return true;
    qCWarning(lcRecoverCore) << Q_FUNC_INFO << "cannot create folder" << folder.c_str();
    return false;
}

template <typename Writer>
bool SaveThrough(ISerialable& engine, const char* path)
{
    Writer writer;
    engine.Serial(&writer);
    if (!CreateFolder(FolderPart(path)))
        return false;
    return writer.SaveToFile(path);
}

} // namespace

bool IRecoverBase::Save(const char* path, void* /*reserved*/)
{
    if (!path || !*path)
        return false;
    Unsave();
    const RecoverType kind = type();
    if (kind != RECOVER_CONTACTS && kind != RECOVER_WHATSAPP)
        return false;

    const std::string extension = LowerAscii(ExtractFileExtA(path));
    if (extension == ".txt")
        return SaveThrough<CTextSerialImpl>(*this, path);
    if (extension == ".xml")
        return SaveThrough<CXmlSerialImpl>(*this, path);
    if (extension == ".xls")
        return SaveThrough<CExcelSerialImpl>(*this, path);
    if (extension == ".vcf")
        return SaveThrough<CVCFSerialImpl>(*this, path);

    qCWarning(lcRecoverCore) << Q_FUNC_INFO << "no writer for the extension of" << path;
    return false;
}

void IRecoverBase::Unsave()
{
    if (m_serial)
        m_serial->Release();
    m_serial = nullptr;
}
