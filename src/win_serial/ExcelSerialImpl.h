#pragma once
// CExcelSerialImpl: the writer behind ".xls" exports.
//
// Items and properties are buffered as a tree while they arrive; SaveToFile
// lays the tree out on worksheet "Sheet1" of a new Excel 97 workbook:
// - an item without properties takes no row; its children go one level
//   deeper;
// - an item with properties takes one row, its values as text cells from
//   column depth / 2 on (depth counts the items above it, the root
//   included), preceded by a bold header row of the property names when the
//   item is the first of its sibling group (index 0);
// - its children follow below it, one level deeper.
// Past the format's last row (65535) the layout goes on at row 0 of a new
// sheet, "Sheet2", then "Sheet3" and so on, in the same columns, so no row
// is lost. Cells beyond the last column (255) are left out.
//
// Text cells take UTF-8; characters outside the Basic Multilingual Plane
// are kept (as surrogate pairs), malformed UTF-8 becomes U+FFFD.
//
// Errors: a null name, or a property with no item open, is refused (false).
// SaveToFile reports failure as false and never throws.
// Ownership: the writer owns the whole tree and frees it on destruction;
// heap writers end with Release().

#include "src/win_serial/IBaseSerial.h"

#include <list>
#include <vector>

class XLSSheet;
namespace xlsFile {
class XLSFile;
}

// One buffered item.
struct ExcelSerialNode {
    uint32_t index = 0; // place among its siblings when it was added
    std::string name;
    std::list<ExcelSerialAttr> properties;
    std::list<ExcelSerialNode*> children; // owned through the writer's tree release
};

class CExcelSerialImpl final : public IWriteOnlySerial
{
public:
    CExcelSerialImpl();
    ~CExcelSerialImpl();
    CExcelSerialImpl(const CExcelSerialImpl&) = delete;
    CExcelSerialImpl& operator=(const CExcelSerialImpl&) = delete;

    // With no item open the index is ignored and the item goes last at top
    // level. Otherwise -1 appends it to the open item's children and an index
    // of 0 or more inserts it before the child at that place (appending when
    // there are fewer children); an index below -1 counts as 0.
    bool WriteItemBegin(const char* name, int index) override;
    bool WriteItemEnd() override;
    bool WriteBool_Property(const char* name, bool value) override;
    bool WriteInt8_Property(const char* name, signed char value) override;
    bool WriteUInt8_Property(const char* name, unsigned char value) override;
    bool WriteInt16_Property(const char* name, short value) override;
    bool WriteUInt16_Property(const char* name, unsigned short value) override;
    bool WriteInt32_Property(const char* name, int value) override;
    bool WriteUInt32_Property(const char* name, unsigned int value) override;
    bool WriteInt64_Property(const char* name, long long value) override;
    bool WriteUInt64_Property(const char* name, unsigned long long value) override;
    bool WriteFloat_Property(const char* name, float value) override;
    bool WriteDouble_Property(const char* name, double value) override;
    bool WriteString_Property(const char* name, const char* value) override;

    // Lays the tree out and writes the workbook to path; true when the whole
    // file was written. The tree stays buffered, so a second call writes the
    // same workbook again.
    bool SaveToFile(const char* path);
    // Nothing to load: the read side is inert.
    void LoadFromFile(const char*) {}

    void Release() override;

private:
    bool Append(const char* name, const void* bytes, uint32_t size, SerialDataType type);
    void Layout(const ExcelSerialNode* node, xlsFile::XLSFile& book);
    XLSSheet& Row(xlsFile::XLSFile& book);
    void Put(xlsFile::XLSFile& book, uint32_t col, const std::string& text, bool bold);
    static void ReleaseTree(ExcelSerialNode* node);

    uint32_t m_row = 0;
    uint32_t m_depth = 0;
    ExcelSerialNode* m_root;
    std::vector<ExcelSerialNode*> m_open;
    std::vector<XLSSheet> m_sheets; // during SaveToFile: Sheet1, Sheet2, ...
};
