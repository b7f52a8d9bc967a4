// One open OpenDocument spreadsheet (.ods, .ots) behind the host interface: its tables are the
// worksheets, read from content.xml with the styles of styles.xml and content.xml and the active
// table of settings.xml. Saving rewrites only the changed rows of content.xml; every other entry
// of the package, "mimetype" first and stored, is copied as it is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/containers/zip/package.h"
#include "host/contract/host.h"
#include "host/files/file_workbook.h"
#include "host/files/open_options.h"

namespace host::ods {

struct Book;
class OdsWorksheet;

class OdsWorkbook : public FileWorkbook<OdsWorksheet> {
public:
    // Reads the spreadsheet in package, whose mimetype is an OpenDocument spreadsheet's. Fails
    // with a refusal naming the file when it is encrypted, damaged or describes too many cells.
    OdsWorkbook(std::unique_ptr<ZipPackage> package, const OpenOptions& options);
    ~OdsWorkbook() override;

    std::string FullName() const override;

private:
    void Write(const std::string& copy) override;

    std::shared_ptr<Book> m_book;
};

}  // namespace host::ods
