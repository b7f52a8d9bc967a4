#include "host/xlsx/xlsx_workbook.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

#include "host/containers/opc/main_document.h"
#include "host/containers/opc/package_book.h"
#include "host/containers/opc/package_workbook.h"
#include "host/containers/opc/package_worksheet.h"
#include "host/containers/opc/relationships.h"
#include "host/containers/zip/package_part.h"
#include "host/containers/zip/splice.h"
#include "host/containers/zip/xml.h"
#include "host/files/refusal.h"
#include "host/xlsx/shared_strings.h"
#include "host/xlsx/styles_part.h"
#include "host/xlsx/workbook_part.h"
#include "host/xlsx/worksheet_part.h"

namespace host::xlsx {

namespace {

// Whether a worksheet's XML holds an f element (a formula), judged from its bytes alone: text
// and attribute values cannot hold "<", so "<f" or "<x:f" followed by a delimiter is the element.
class FormulaScanner {
public:
    bool Feed(std::string_view chunk) {
        std::string text = m_carry + std::string(chunk);
        for (size_t at = text.find('f'); at != std::string::npos; at = text.find('f', at + 1)) {
            if (at == 0 || at + 1 >= text.size()) {
                continue;
            }
            char after = text[at + 1];
            if (after != '>' && after != ' ' && after != '/' && after != '\t' && after != '\n' && after != '\r') {
                continue;
            }
            char before = text[at - 1];
            if (before == '<') {
                return true;
            }
            if (before == ':') {
                size_t k = at - 1;
                while (k > 0 && text[k - 1] != '<' && text[k - 1] != ' ' && text[k - 1] != '>' && at - k < 32) {
                    --k;
                }
                if (k > 0 && text[k - 1] == '<') {
                    return true;
                }
            }
        }
        m_carry = text.substr(text.size() > 40 ? text.size() - 40 : 0);
        return false;
    }

private:
    std::string m_carry;
};

}  // namespace

// What a workbook and its sheets share; the sheets keep it alive past a quit instance.
struct Book : WorkbookPackageBook<WorkbookPart, ParseWorkbookPart> {
    SharedStrings strings;
    Styles styles;
};

class XlsxWorksheet : public PackageWorksheet<Book, WorksheetPart> {
public:
    using PackageWorksheet::PackageWorksheet;

    // A walk reads the part and the book, and a change writes the cell's own entry, once the
    // cells' order is known and every cell format is parsed.
    bool RowsSideBySide() override {
        if (!ThePart().ReadyForWalksSideBySide()) {
            return false;
        }
        m_book->styles.ParseAll();
        return true;
    }

protected:
    std::unique_ptr<WorksheetPart> Read(std::string xml) const override {
        return Parsed([&](const WorksheetPart::Context& context) {
            return std::make_unique<WorksheetPart>(std::move(xml), context);
        });
    }

    std::unique_ptr<WorksheetPart> ReadFromPackage() const override {
        std::unique_ptr<InflatingPart> source = m_book->package->ReadInflating(m_partName);
        return Parsed(
            [&](const WorksheetPart::Context& context) { return std::make_unique<WorksheetPart>(*source, context); });
    }

    template <typename Make>
    std::unique_ptr<WorksheetPart> Parsed(Make&& make) const {
        const Book& book = *m_book;
        WorksheetPart::Context context{book.strings.Count(), book.styles.Count(), book.workbook.date1904};
        try {
            return make(context);
        } catch (const Damage& damage) {
            throw refusal::Damaged(book.path, damage, refusal::DamagePlace::Sheet(m_name));
        }
    }

    bool ScanForFormulas() const override {
        FormulaScanner scanner;
        bool found = false;
        m_book->package->Stream(m_partName, [&](std::string_view chunk) {
            found = scanner.Feed(chunk);
            return !found;
        });
        return found;
    }
};

XlsxWorkbook::XlsxWorkbook(std::unique_ptr<ZipPackage> package, MainDocument main, const OpenOptions& options)
    : m_book(std::make_shared<Book>()) {
    Book& book = *m_book;
    book.path = package->Path();
    book.options = options;
    book.package = std::move(package);
    book.Load(std::move(main));
    book.ReadRelatedPart("sharedStrings", book.strings, [](std::string_view xml) { return ParseSharedStrings(xml); });
    book.ReadRelatedPart("styles", book.styles, [](std::string_view xml) { return ParseStyles(xml); });
    ListWorksheets(m_book, m_sheets, m_active);
}

XlsxWorkbook::~XlsxWorkbook() = default;

std::string XlsxWorkbook::FullName() const {
    return m_book->path;
}

void XlsxWorkbook::Write(const std::string& copy) {
    SavePackage(*m_book, m_sheets, copy);
}

}  // namespace host::xlsx
