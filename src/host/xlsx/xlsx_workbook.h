// One open .xlsx/.xlsm workbook behind the host interface: recognised by its content, read part
// by part (worksheets only when first used), and saved by splicing changed cells into the
// changed worksheets while every other entry of the package is copied as it is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/number_locale.h"
#include "host/xlsx/deflate.h"
#include "host/xlsx/package.h"

namespace host::xlsx {

struct BookOptions {
    NumberLocale locale;
    DeflateChoice deflate;
    WriteFault writeFault;
};

struct Book;
class XlsxWorksheet;

class XlsxWorkbook : public Workbook {
public:
    // Fails with a refusal naming the file when it is not a workbook this host can convert.
    XlsxWorkbook(const std::string& path, const BookOptions& options);
    ~XlsxWorkbook() override;

    std::string FullName() const override;
    std::vector<std::shared_ptr<host::Worksheet>> Worksheets() override;
    std::shared_ptr<host::Worksheet> ActiveSheet() override;
    void Save() override;
    void SaveCopyAs(const std::string& path) override;

private:
    bool HoldsFormulas() const;
    // Writes the changes to the workbook's own file (copy empty) or to a copy.
    void Write(const std::string& copy);

    std::shared_ptr<Book> m_book;
    std::vector<std::shared_ptr<XlsxWorksheet>> m_sheets;  // worksheets, in tab order
    std::shared_ptr<XlsxWorksheet> m_active;
};

// The lock file that another spreadsheet application keeps beside a workbook it has open; empty
// when there is none.
std::string LockFileBeside(const std::string& path);

}  // namespace host::xlsx
