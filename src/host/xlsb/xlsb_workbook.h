// One open .xlsb workbook (Excel's binary workbook) behind the host interface: a zip package like
// .xlsx whose parts hold records instead of XML, read part by part (worksheets only when first
// used), and saved by replacing only the changed cells' records in the changed worksheets while
// every other entry of the package is copied as it is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/containers/opc/main_document.h"
#include "host/containers/zip/package.h"
#include "host/contract/host.h"
#include "host/files/file_workbook.h"
#include "host/files/open_options.h"

namespace host::xlsb {

struct Book;
class XlsbWorksheet;

class XlsbWorkbook : public FileWorkbook<XlsbWorksheet> {
public:
    // Reads the workbook in package, whose main part (main, as FindMainDocument found it) is a
    // binary workbook. Fails with a refusal naming the file when it is damaged.
    XlsbWorkbook(std::unique_ptr<ZipPackage> package, MainDocument main, const OpenOptions& options);
    ~XlsbWorkbook() override;

    std::string FullName() const override;

private:
    void Write(const std::string& copy) override;

    std::shared_ptr<Book> m_book;
};

}  // namespace host::xlsb
