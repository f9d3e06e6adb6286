/*
 * Collects an export as a tree and turns it into worksheet rows only when saving. The write calls
 * hang nodes and value copies under m_root, while m_open is the stack of items not yet ended; its
 * back receives the next property or child. SaveToFile walks the tree through Layout, parents
 * before children; Layout hands cells to Put, and Put asks Row for the sheet. These three share
 * m_row, m_depth and m_sheets, which SaveToFile resets before each walk.
 */
#include "src/win_serial/ExcelSerialImpl.h"

#include "components/libexcel/src/xlsFile.h"
#include "src/util/StringConverter.h"
#include "src/win_serial/SerialFile.h"

#include <new>

namespace {

// Both limits are counts, so the last usable row is 65535 and the last usable column 255.
constexpr uint32_t kRowsPerSheet = 65536;
constexpr uint32_t kColumns = 256;

} // namespace

CExcelSerialImpl::CExcelSerialImpl() : m_root(new ExcelSerialNode()) {}

CExcelSerialImpl::~CExcelSerialImpl()
{
    ReleaseTree(m_root);
    m_open.clear();
}

void CExcelSerialImpl::Release()
{
    delete this;
}

void CExcelSerialImpl::ReleaseTree(ExcelSerialNode* node)
{
    for (ExcelSerialAttr& property : node->properties)
        SerialFreeValue(property);
    for (ExcelSerialNode* child : node->children)
        ReleaseTree(child);
    delete node;
}

bool CExcelSerialImpl::WriteItemBegin(const char* name, int index)
{
    if (!name)
        return false;
    ExcelSerialNode* node = new ExcelSerialNode();
    node->name = name;
    ExcelSerialNode* parent = m_open.empty() ? m_root : m_open.back();
    std::list<ExcelSerialNode*>& children = parent->children;
    // The -1 test has to stand apart from the clamp, which would turn -1 into 0 and insert at the
    // front. With three children, index 1 lands between the first and second, and index 3 appends.
    if (m_open.empty() || index == -1 || size_t(index < 0 ? 0 : index) >= children.size()) {
        node->index = uint32_t(children.size());
        children.push_back(node);
    } else {
        const size_t place = size_t(index < 0 ? 0 : index);
        auto it = children.begin();
        std::advance(it, long(place));
        // Siblings behind the new node are not renumbered; index records the place at insertion.
        node->index = uint32_t(place);
        children.insert(it, node);
    }
    m_open.push_back(node);
    return true;
}

bool CExcelSerialImpl::WriteItemEnd()
{
    if (m_open.empty())
        return false;
    m_open.pop_back();
    return true;
}

bool CExcelSerialImpl::Append(const char* name, const void* bytes, uint32_t size, SerialDataType type)
{
    if (m_open.empty())
        return false;
    ExcelSerialAttr record;
    if (!SerialCopyValue(record, name, bytes, size, type))
        return false;
    // The list takes a copy that shares the value buffer. The local record's destruction does not
    // free it, so from here on the tree is its one owner.
    m_open.back()->properties.push_back(record);
    return true;
}

bool CExcelSerialImpl::WriteBool_Property(const char* name, bool value)
{
    // One byte of 0 or 1 matches the size SerialValueText expects for a bool, whatever
    // sizeof(bool) is.
    const unsigned char byte = value ? 1 : 0;
    return Append(name, &byte, sizeof byte, SERIAL_BOOL);
}
bool CExcelSerialImpl::WriteInt8_Property(const char* name, signed char value)
{
    return Append(name, &value, sizeof value, SERIAL_INT8);
}
bool CExcelSerialImpl::WriteUInt8_Property(const char* name, unsigned char value)
{
    return Append(name, &value, sizeof value, SERIAL_UINT8);
}
bool CExcelSerialImpl::WriteInt16_Property(const char* name, short value)
{
    return Append(name, &value, sizeof value, SERIAL_INT16);
}
bool CExcelSerialImpl::WriteUInt16_Property(const char* name, unsigned short value)
{
    return Append(name, &value, sizeof value, SERIAL_UINT16);
}
bool CExcelSerialImpl::WriteInt32_Property(const char* name, int value)
{
    return Append(name, &value, sizeof value, SERIAL_INT32);
}
bool CExcelSerialImpl::WriteUInt32_Property(const char* name, unsigned int value)
{
    return Append(name, &value, sizeof value, SERIAL_UINT32);
}
bool CExcelSerialImpl::WriteInt64_Property(const char* name, long long value)
{
    return Append(name, &value, sizeof value, SERIAL_INT64);
}
bool CExcelSerialImpl::WriteUInt64_Property(const char* name, unsigned long long value)
{
    return Append(name, &value, sizeof value, SERIAL_UINT64);
}
bool CExcelSerialImpl::WriteFloat_Property(const char* name, float value)
{
    return Append(name, &value, sizeof value, SERIAL_FLOAT);
}
bool CExcelSerialImpl::WriteDouble_Property(const char* name, double value)
{
    return Append(name, &value, sizeof value, SERIAL_DOUBLE);
}
bool CExcelSerialImpl::WriteString_Property(const char* name, const char* value)
{
    if (m_open.empty())
        return false;
    ExcelSerialAttr record;
    if (!SerialCopyString(record, name, value))
        return false;
    m_open.back()->properties.push_back(record);
    return true;
}

// The sheet that holds row m_row: when the layout runs past a sheet's last
// row it goes on at the top of the next one.
XLSSheet& CExcelSerialImpl::Row(xlsFile::XLSFile& book)
{
    // A new sheet is started by the next cell, not by the row increment, so a layout that ends
    // exactly on row 65535 adds no empty sheet. If a header falls on row 65535, its values go to
    // row 0 of the next sheet.
    if (m_row >= kRowsPerSheet) {
        m_row = 0;
        m_sheets.push_back(book.newSheet("Sheet" + std::to_string(m_sheets.size() + 1)));
    }
    return m_sheets.back();
}

void CExcelSerialImpl::Put(xlsFile::XLSFile& book, uint32_t col, const std::string& text, bool bold)
{
    // Checked before Row is called, so a cell that is left out cannot start a new sheet.
    if (col >= kColumns) {
        qCWarning(lcSerial) << "Excel export: column" << col << "lies beyond the last column; cell left out";
        return;
    }
    // Row may set m_row back to 0, so it must run before m_row is used as a cell position below.
    XLSSheet& sheet = Row(book);
    sheet.setText(m_row, col, text);
    if (bold)
        sheet.setFontBold(m_row, col, xlslib_core::BOLDNESS_BOLD);
}

void CExcelSerialImpl::Layout(const ExcelSerialNode* node, xlsFile::XLSFile& book)
{
    if (!node)
        return;
    if (!node->properties.empty()) {
        // The root has depth 0 and top-level items depth 1, so they start at column 0; depths 2
        // and 3 start at column 1, depth 4 at column 2.
        const uint32_t first = m_depth / 2;
        if (node->index == 0) {
            uint32_t col = first;
            for (const ExcelSerialAttr& property : node->properties)
                Put(book, col++, property.name, true);
            ++m_row;
        }
        uint32_t col = first;
        for (const ExcelSerialAttr& property : node->properties) {
            if (property.type <= SERIAL_STRING) {
                const std::string text = SerialValueText(property);
                Put(book, col, property.type == SERIAL_STRING ? CStringConverter::Utf82Ansi(text) : text, false);
            }
            // The column advances even when a value is skipped, which keeps later values under
            // their own header names.
            ++col;
        }
        ++m_row;
    }
    ++m_depth;
    for (const ExcelSerialNode* child : node->children)
        Layout(child, book);
    --m_depth;
}

bool CExcelSerialImpl::SaveToFile(const char* path)
{
    if (!path)
        return false;
    bool saved = false;
    try {
        xlsFile::XLSFile book(path, xlsFile::XLS_NEW);
        // A previous save leaves its final row number behind, so the layout state is reset to make
        // a repeated call start at the top of Sheet1 again.
        m_sheets.clear();
        m_sheets.push_back(book.newSheet("Sheet1"));
        m_row = 0;
        m_depth = 0;
        Layout(m_root, book);
        m_sheets.clear();
        saved = book.save() == 0;
        if (!saved)
            qCWarning(lcSerial) << "Excel export: cannot write" << path;
    } catch (const Erreur& e) {
        qCWarning(lcSerial) << "Excel export failed:" << e.what();
    } catch (const std::bad_alloc&) {
        qCWarning(lcSerial) << "Excel export failed: out of memory";
    }
    // Reached after a caught exception too, where the clear inside the try block was skipped.
    m_sheets.clear();
    return saved;
}
