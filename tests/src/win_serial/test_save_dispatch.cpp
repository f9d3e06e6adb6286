// IRecoverBase::Save through a small fake engine: the writer chosen by the
// lower-cased extension, the target folder made, and every way an export can
// fail reported as false with nothing written.

#include "src/IRecoverBase.h"
#include "src/win_serial/ExcelSerialImpl.h"
#include "src/win_serial/TextSerialImpl.h"
#include "src/win_serial/VCFSerialImpl.h"
#include "src/win_serial/XmlSerialImpl.h"
#include "tests/src/win_serial/SerialFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace serialtest;

namespace {

class FakeEngine : public IRecoverBase {
public:
    explicit FakeEngine(RecoverType kind) : m_kind(kind) {}
    ~FakeEngine() override { stop(); }

    using IRecoverBase::CalcCount;
    void OnExecute() override {}
    RecoverType type() override { return m_kind; }
    unsigned long long CalcCount(const char*) override { return 0; }
    unsigned long long GetItemCount() override { return 0; }
    IDataChunk* GetItem(unsigned long long) override { return nullptr; }
    void Serial(IBaseSerial* writer) override
    {
        if (!writer)
            return;
        ++m_serialCalls;
        if (m_kind == RECOVER_WHATSAPP)
            WriteChats(*writer, SampleChats());
        else
            WriteContacts(*writer, SampleContacts());
    }
    void DeSerial(IBaseSerial*) override {}

    int m_serialCalls = 0;

private:
    RecoverType m_kind;
};

enum class Format { None, Text, Xml, Xls, Vcf };

// What the writer of that format makes of the engine's tree, written
// directly, as the reference for the bytes Save must produce.
std::string Reference(Format format, FakeEngine& engine, const QString& path)
{
    const std::string p = path.toStdString();
    const auto fill = [&engine](IBaseSerial& w) { engine.Serial(&w); };
    bool ok = false;
    switch (format) {
    case Format::Text: ok = FillAndSave<CTextSerialImpl>(fill, p.c_str()); break;
    case Format::Xml: ok = FillAndSave<CXmlSerialImpl>(fill, p.c_str()); break;
    case Format::Xls: ok = FillAndSave<CExcelSerialImpl>(fill, p.c_str()); break;
    case Format::Vcf: ok = FillAndSave<CVCFSerialImpl>(fill, p.c_str()); break;
    case Format::None: break;
    }
    return ok ? ReadFile(path) : std::string();
}

} // namespace

TEST(SaveDispatch, ExtensionPicksTheWriter)
{
    const struct {
        const char* target;
        RecoverType kind;
        Format format;
    } cases[] = {
        {"chats.txt", RECOVER_WHATSAPP, Format::Text},
        {"chats.TXT", RECOVER_WHATSAPP, Format::Text},
        {"chats.Xml", RECOVER_WHATSAPP, Format::Xml},
        {"contacts.xml", RECOVER_CONTACTS, Format::Xml},
        {"contacts.Vcf", RECOVER_CONTACTS, Format::Vcf},
        {"chats.vcf", RECOVER_WHATSAPP, Format::Vcf},
        {"new/sub dir/chats.txt", RECOVER_WHATSAPP, Format::Text},
        {"\xE5\xAF\xBC\xE5\x87\xBA/\xE8\x81\x8A\xE5\xA4\xA9.txt", RECOVER_WHATSAPP, Format::Text},
        {"chats.XLS", RECOVER_WHATSAPP, Format::Xls},
        {"contacts.xls", RECOVER_CONTACTS, Format::Xls},
        {"chats.txt.bak", RECOVER_WHATSAPP, Format::None},
        {"chats", RECOVER_WHATSAPP, Format::None},
        {"a.b/chats", RECOVER_WHATSAPP, Format::None},
        {"chats.t\xC3\x9Ct", RECOVER_WHATSAPP, Format::None},
        {"other.txt", static_cast<RecoverType>(3), Format::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        QTemporaryDir dir;
        const QString target = dir.filePath(QString::fromUtf8(c.target));
        FakeEngine engine(c.kind);
        const bool saved = engine.Save(target.toUtf8().constData(), nullptr);
        EXPECT_EQ(saved, c.format != Format::None);
        EXPECT_EQ(QFile::exists(target), c.format != Format::None);
        if (c.format == Format::None) {
            // Nothing at all is left behind: no file, no folder.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
            continue;
        }
        EXPECT_EQ(engine.m_serialCalls, 1);
        const std::string bytes = ReadFile(target);
        EXPECT_EQ(bytes, Reference(c.format, engine, dir.filePath(QStringLiteral("reference"))));
        if (c.format == Format::Xml) {
            EXPECT_TRUE(XmlLintAccepts(target));
        }
    }
}

TEST(SaveDispatch, FailuresAreReported)
{
    QTemporaryDir dir;
    FakeEngine engine(RECOVER_CONTACTS);
    EXPECT_FALSE(engine.Save(nullptr, nullptr));
    EXPECT_FALSE(engine.Save("", nullptr));

    // A folder that cannot be made: a plain file stands where it should be.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(engine.Save(dir.filePath(QStringLiteral("file/sub/contacts.txt")).toUtf8().constData(), nullptr));
    // A target that cannot be opened for writing.
    QDir(dir.path()).mkdir(QStringLiteral("folder.txt"));
    EXPECT_FALSE(engine.Save(dir.filePath(QStringLiteral("folder.txt")).toUtf8().constData(), nullptr));

    // A backslash is part of a file name here, not a folder to be made.
    const QString slashed = dir.filePath(QStringLiteral("back\\slash.txt"));
    EXPECT_TRUE(engine.Save(slashed.toUtf8().constData(), nullptr));
    EXPECT_TRUE(QFileInfo(slashed).isFile());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("back\\"))));

    // A non-null reserved argument changes nothing.
    int spare = 0;
    const QString target = dir.filePath(QStringLiteral("contacts.vcf"));
    EXPECT_TRUE(engine.Save(target.toUtf8().constData(), &spare));
    EXPECT_EQ(ReadFile(target), Reference(Format::Vcf, engine, dir.filePath(QStringLiteral("reference.vcf"))));
}
