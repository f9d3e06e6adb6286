#pragma once
// xlsFile::XLSFile: one Excel 97 workbook held in memory, with the path it
// is saved to. Built empty, or as a copy of an existing .xls file whose
// sheets are rebuilt cell by cell with most of their formatting.
//
// Errors are thrown as Erreur: a copy source that cannot be read, a CSV
// file that cannot be opened or created, a missing sheet. save() reports
// the writing result as a number.

#include "components/libexcel/src/Erreur.h"
#include "components/libexcel/src/XLSSheet.h"
#include "platform/xls/Workbook.h"

#include <string>

namespace xlsFile {

enum use_option {
    XLS_NEW = 0,  // a new, empty workbook
    XLS_COPY = 1, // a copy of the .xls file at the path
};

class XLSFile {
public:
    // Stores path and mode; with XLS_COPY copies the file at path into the
    // workbook and throws Erreur when it cannot be read as a BIFF8 workbook
    // (never leaving a workbook without sheets behind).
    XLSFile(const std::string& path, use_option option);
    virtual ~XLSFile();
    XLSFile(const XLSFile&) = delete;
    XLSFile& operator=(const XLSFile&) = delete;

    XLSSheet newSheet(const std::string& name);
    // Throws Erreur when there is no index-th sheet.
    XLSSheet getSheet(int index);
    int getNbSheet() const { return m_nbSheet; }

    // Writes the workbook; 0 on success, non-zero when it could not be laid
    // out or written (see xlslib_core::workbook::Dump).
    int save();
    int save(const std::string& path);
    void setFilePath(const std::string& path) { m_path = path; }
    std::string getFilePath() const { return m_path; }

    // Every sheet into one CSV file: fields separated by ";", text and
    // numbers in double quotes (quotes inside doubled), numbers with full
    // precision and a decimal comma. Throws Erreur when the file cannot be
    // created or written.
    void saveToCsv(const std::string& path);
    // Reads a CSV file into a new sheet; throws Erreur when it cannot be
    // opened.
    XLSSheet openCsv2(const std::string& path, const std::string& sheetName, char separator);
    XLSSheet openCsv(const std::string& path, char separator, const std::string& sheetName);

    xlslib_core::workbook& workbook() { return m_workbook; }

private:
    void copyFrom();

    std::string m_path;
    xlslib_core::workbook m_workbook;
    int m_mode;
    int m_nbSheet = 0;
};

} // namespace xlsFile
