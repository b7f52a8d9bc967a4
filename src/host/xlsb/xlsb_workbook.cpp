#include "host/xlsb/xlsb_workbook.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

#include "host/containers/opc/cell_styles.h"
#include "host/containers/opc/main_document.h"
#include "host/containers/opc/package_book.h"
#include "host/containers/opc/package_workbook.h"
#include "host/containers/opc/package_worksheet.h"
#include "host/containers/opc/relationships.h"
#include "host/containers/opc/shared_strings.h"
#include "host/containers/zip/inflating_part.h"
#include "host/containers/zip/package_part.h"
#include "host/containers/zip/splice.h"
#include "host/files/refusal.h"
#include "host/xlsb/records.h"
#include "host/xlsb/shared_strings.h"
#include "host/xlsb/sheet_part.h"
#include "host/xlsb/styles_part.h"
#include "host/xlsb/workbook_part.h"

namespace host::xlsb {

namespace {

// A worksheet's index of where its rows lie in its part (the "binary index").
bool IsBinaryIndex(const Relationship& rel) {
    constexpr std::string_view kSuffix = "/xlBinaryIndex";
    return !rel.external && rel.type.size() >= kSuffix.size() &&
           rel.type.compare(rel.type.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

}  // namespace

// What a workbook and its sheets share; the sheets keep it alive past a quit instance.
struct Book : WorkbookPackageBook<WorkbookPart, ParseWorkbookPart> {
    SharedStrings strings;
    Styles styles;
};

class XlsbWorksheet : public PackageWorksheet<Book, SheetPart> {
public:
    using PackageWorksheet::PackageWorksheet;

    // Every record of the part lies where the file has it: its index still holds.
    bool OffsetsKept() const { return m_offsetsKept; }

    // A walk only reads the part and the book, and a change writes the cell's own entry, once the
    // new numbers have their room and every cell format is parsed.
    bool RowsSideBySide() override {
        ThePart().ReadyForChanges();
        m_book->styles.ParseAll();
        return true;
    }

protected:
    std::unique_ptr<SheetPart> Read(std::string bytes) const override {
        return Parsed(
            [&](const SheetPart::Context& context) { return std::make_unique<SheetPart>(std::move(bytes), context); });
    }

    std::unique_ptr<SheetPart> ReadFromPackage() const override {
        std::unique_ptr<InflatingPart> source = m_book->package->ReadInflating(m_partName);
        return Parsed([&](const SheetPart::Context& context) { return std::make_unique<SheetPart>(*source, context); });
    }

    template <typename Make>
    std::unique_ptr<SheetPart> Parsed(Make&& make) const {
        const Book& book = *m_book;
        try {
            return make(SheetPart::Context{book.strings.Count(), book.styles.Count()});
        } catch (const Damage& damage) {
            throw refusal::Damaged(book.path, damage, refusal::DamagePlace::Sheet(m_name));
        }
    }

    bool ScanForFormulas() const override {
        const Book& book = *m_book;
        return ParsePackagePart(book.path, m_partName, book.package->Read(m_partName),
                                [](std::string_view bytes) { return PartHoldsFormulas(bytes); });
    }

    void WillWrite(const SheetPart& part) override { m_offsetsKept = m_offsetsKept && part.OffsetsKept(); }
    void Released() override { m_offsetsKept = true; }

private:
    bool m_offsetsKept = true;
};

XlsbWorkbook::XlsbWorkbook(std::unique_ptr<ZipPackage> package, MainDocument main, const OpenOptions& options)
    : m_book(std::make_shared<Book>()) {
    Book& book = *m_book;
    book.path = package->Path();
    book.options = options;
    book.options.deflate.engine = options.deflate.recordEngine;
    book.options.deflate.level = options.deflate.recordLevel;
    book.package = std::move(package);
    book.Load(std::move(main));
    book.ReadRelatedPart("sharedStrings", book.strings,
                         [](std::string_view bytes) { return ParseSharedStrings(bytes); });
    book.ReadRelatedPart("styles", book.styles, [](std::string_view bytes) { return ParseStylesPart(bytes); });
    ListWorksheets(m_book, m_sheets, m_active);
}

XlsbWorkbook::~XlsbWorkbook() = default;

std::string XlsbWorkbook::FullName() const {
    return m_book->path;
}

void XlsbWorkbook::Write(const std::string& copy) {
    Book& book = *m_book;
    SavePackage<XlsbWorksheet>(book, m_sheets, copy, [&book](PackageEdits& edits, XlsbWorksheet& sheet) {
        // The binary index records where the sheet's rows lie in its part. Once they have moved it
        // would mislead the application, which builds a missing index again when it saves.
        std::string relsPart = RelationshipsPartOf(sheet.PartName());
        if (sheet.OffsetsKept() || !book.package->Has(relsPart)) {
            return;
        }
        std::vector<Relationship> rels =
            ParsePackagePart(book.path, relsPart, book.package->Read(relsPart),
                             [&](std::string_view xml) { return ParseRelationships(xml, sheet.PartName()); });
        for (const Relationship& rel : rels) {
            if (IsBinaryIndex(rel)) {
                edits.Remove(relsPart, rel);
            }
        }
    });
}

}  // namespace host::xlsb
