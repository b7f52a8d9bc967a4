// One open .xlsb workbook (Excel's binary workbook) behind the host interface: a zip package like
// .xlsx whose parts hold records instead of XML, read part by part (worksheets only when first
// used), and saved by replacing only the changed cells' records in the changed worksheets while
// every other entry of the package is copied as it is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/open_options.h"
#include "host/zip/package.h"

namespace host::xlsb {

struct Book;
class XlsbWorksheet;

class XlsbWorkbook : public Workbook {
public:
    // Reads the workbook in package, whose main part is a binary workbook. Fails with a refusal
    // naming the file when it is damaged.
    XlsbWorkbook(std::unique_ptr<ZipPackage> package, const OpenOptions& options);
    ~XlsbWorkbook() override;

    std::string FullName() const override;
    std::vector<std::shared_ptr<host::Worksheet>> Worksheets() override;
    std::shared_ptr<host::Worksheet> ActiveSheet() override;
    void Save() override;
    void SaveCopyAs(const std::string& path) override;

private:
    // Writes the changes to the workbook's own file (copy empty) or to a copy.
    void Write(const std::string& copy);

    std::shared_ptr<Book> m_book;
    std::vector<std::shared_ptr<XlsbWorksheet>> m_sheets;  // worksheets, in tab order
    std::shared_ptr<XlsbWorksheet> m_active;
};

}  // namespace host::xlsb
