/*
 * Keeps one workbook in memory and moves sheets in and out of it: new, copied from an .xls file,
 * read from CSV, or written as .xls or CSV. The sheets live in m_workbook, and the XLSSheet
 * objects handed out are handles on them. m_nbSheet is raised with each sheet added through this
 * class and bounds the CSV export, so a sheet added directly through workbook() is not counted.
 */
#include "components/libexcel/src/xlsFile.h"

#include "components/libexcel/src/XlsConversions.h"

#include <cstdio>
#include <fstream>

namespace xlsFile {

// copyFrom reads m_path and fills m_workbook, which are ready because members are initialised
// before the body runs.
XLSFile::XLSFile(const std::string& path, use_option option) : m_path(path), m_mode(option)
{
    if (option == XLS_COPY)
        copyFrom();
}

XLSFile::~XLSFile() = default;

XLSSheet XLSFile::newSheet(const std::string& name)
{
    XLSSheet sheet(name, m_workbook);
    ++m_nbSheet;
    return sheet;
}

XLSSheet XLSFile::getSheet(int index)
{
    return XLSSheet(m_workbook.GetSheet(uint16_t(index)));
}

// After XLS_COPY m_path is still the source, so this writes over it unless setFilePath was called.
int XLSFile::save()
{
    return m_workbook.Dump(m_path);
}

int XLSFile::save(const std::string& path)
{
    return m_workbook.Dump(path);
}

void XLSFile::saveToCsv(const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        throw Erreur("Erreur de creation du fichier csv");
    bool firstRow = true;
    for (int s = 0; s < m_nbSheet; ++s) {
        XLSSheet sheet = getSheet(s);
        // The bounds are read once, before the loop: getCellType adds a blank cell at each gap it
        // meets, but stays inside them. A sheet without cells has maxima of 0 and gives one empty
        // field.
        const unsigned short maxRow = sheet.getMaxRow();
        const unsigned short maxCol = sheet.getMaxCol();
        for (unsigned long r = 0; r <= maxRow; ++r) {
            if (!firstRow)
                std::fputc('\n', out);
            firstRow = false;
            for (unsigned long c = 0; c <= maxCol; ++c) {
                if (c > 0)
                    std::fputc(';', out);
                const std::string type = sheet.getCellType(r, c);
                std::string field;
                if (type == "Double")
                    field = CsvQuoted(CsvNumber(sheet.getNumberDouble(r, c)));
                else if (type == "Integer")
                    field = CsvQuoted(std::to_string(sheet.getNumberInt(r, c)));
                else if (type == "String")
                    field = CsvQuoted(sheet.getLabel(r, c));
                std::fputs(field.c_str(), out);
            }
        }
    }
    const bool written = std::ferror(out) == 0;
    if (std::fclose(out) != 0 || !written)
        throw Erreur("Erreur d'ecriture du fichier csv");
}

XLSSheet XLSFile::openCsv2(const std::string& path, const std::string& sheetName, char separator)
{
    XLSSheet sheet(sheetName, m_workbook);
    ++m_nbSheet;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Erreur("ERREUR lors de l'ouverture du fichier csv");
    // get returns bytes as 0 to 255, so a separator held as a negative char would not match
    // without this cast.
    const int sep = static_cast<unsigned char>(separator);
    unsigned long row = 0;
    unsigned long col = 0;
    while (in.good()) {
        const int ch = in.get();
        // A separator or line feed met here ends an empty field, which adds no cell. In a;;b the
        // first separator is consumed with a, the second lands here, and b goes to column 2.
        if (ch == sep) {
            ++col;
        } else if (ch == '\n') {
            ++row;
            col = 0;
        } else {
            std::string field;
            int end = ch;
            if (ch != std::char_traits<char>::eof()) {
                if (ch != '"')
                    field += char(ch);
                for (;;) {
                    end = in.get();
                    if (end == std::char_traits<char>::eof() || end == sep || end == '\n')
                        break;
                    if (end != '"')
                        field += char(end);
                }
            }
            const size_t comma = field.find(',');
            double value = 0.0;
            int whole = 0;
            // The order sets the cell kind: 12 becomes an integer, 12.5 a double, and 3,14 a
            // double once both sides of the comma read as integers. 1,2,3 fails that test, as 2,3
            // is no integer, and stays text.
            if (is_of_type<int>(field) && fromString<int>(field, whole)) {
                sheet.setNumber(row, col, whole);
            } else if (is_of_type<double>(field) && fromString<double>(field, value)) {
                sheet.setNumber(row, col, value);
            } else if (comma != std::string::npos && comma > 0 && is_of_type<int>(field.substr(0, comma))
                       && is_of_type<int>(field.substr(comma + 1))) {
                std::string dotted = field;
                dotted[comma] = '.';
                fromString<double>(dotted, value);
                sheet.setNumber(row, col, value);
            } else {
                sheet.setText(row, col, field);
            }
            ++col;
            if (end == '\n') {
                ++row;
                col = 0;
            }
        }
    }
    return sheet;
}

XLSSheet XLSFile::openCsv(const std::string& path, char separator, const std::string& sheetName)
{
    return openCsv2(path, sheetName, separator);
}

} // namespace xlsFile
