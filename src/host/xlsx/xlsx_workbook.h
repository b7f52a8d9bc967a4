// One open .xlsx/.xlsm workbook behind the host interface: recognised by its content, read part
// by part (worksheets only when first used), and saved by splicing changed cells into the
// changed worksheets while every other entry of the package is copied as it is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/containers/opc/main_document.h"
#include "host/containers/zip/package.h"
#include "host/contract/host.h"
#include "host/files/file_workbook.h"
#include "host/files/open_options.h"

namespace host::xlsx {

struct Book;
class XlsxWorksheet;

class XlsxWorkbook : public FileWorkbook<XlsxWorksheet> {
public:
    // Reads the workbook in package, whose main part (main, as FindMainDocument found it) is a
    // SpreadsheetML workbook. Fails with a refusal naming the file when it is damaged.
    XlsxWorkbook(std::unique_ptr<ZipPackage> package, MainDocument main, const OpenOptions& options);
    ~XlsxWorkbook() override;

    std::string FullName() const override;

private:
    void Write(const std::string& copy) override;

    std::shared_ptr<Book> m_book;
};

}  // namespace host::xlsx
