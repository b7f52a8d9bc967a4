// One open .xls workbook (Excel 97-2003, BIFF8, or Excel 5.0/95, BIFF5) behind the host
// interface. Its workbook stream is held in memory and read sheet by sheet when first used;
// saving splices the changed cells' records into the stream, puts right the positions they
// move, and writes the compound file again with every other stream and storage as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/containers/cfb/compound_file.h"
#include "host/contract/host.h"
#include "host/files/file_workbook.h"
#include "host/files/open_options.h"
#include "host/files/opened_file.h"

namespace host::xls {

struct Book;
class XlsWorksheet;

class XlsWorkbook : public FileWorkbook<XlsWorksheet> {
public:
    // Reads the workbook stream streamId of container, which was read from file. Fails with a
    // refusal naming the file when it is encrypted or damaged.
    XlsWorkbook(std::unique_ptr<OpenedFile> file, cfb::CompoundFile container, uint32_t streamId,
                const OpenOptions& options);
    ~XlsWorkbook() override;

    std::string FullName() const override;
    // Each sheet reads and changes its own table; what they share of the book is read only (its
    // number formats parsed at open) or takes turns (the code page).
    bool SheetsSideBySide() const override { return true; }

private:
    void Write(const std::string& copy) override;

    std::shared_ptr<Book> m_book;
};

}  // namespace host::xls
