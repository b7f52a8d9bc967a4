#include "host/xlsx/xlsx_workbook.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

#include "host/opc/main_document.h"
#include "host/opc/relationships.h"
#include "host/refusal.h"
#include "host/splice.h"
#include "host/xlsx/shared_strings.h"
#include "host/xlsx/styles_part.h"
#include "host/xlsx/workbook_part.h"
#include "host/xlsx/worksheet_part.h"
#include "host/xml.h"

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
struct Book {
    std::string path;
    OpenOptions options;
    std::unique_ptr<ZipPackage> package;
    std::string workbookPartName;
    std::string workbookRelsName;
    WorkbookPart workbook;
    std::vector<Relationship> workbookRels;
    ContentTypes contentTypes;
    SharedStrings strings;
    Styles styles;

    void LoadPackageParts();
    const Relationship* RelationshipOfType(const std::string& type) const {
        for (const auto& rel : workbookRels) {
            if (rel.type == type && !rel.external) {
                return &rel;
            }
        }
        return nullptr;
    }
};

void Book::LoadPackageParts() {
    MainDocument main = FindMainDocument(*package);
    contentTypes = std::move(main.contentTypes);
    workbookPartName = main.part;
    workbook = ParsePackagePart(path, workbookPartName, package->Read(workbookPartName),
                                [](std::string_view xml) { return ParseWorkbookPart(xml); });
    workbookRelsName = RelationshipsPartOf(workbookPartName);
    if (!package->Has(workbookRelsName)) {
        throw refusal::Damaged(path, "the workbook's relationships (" + workbookRelsName + ") are missing");
    }
    workbookRels = ParsePackagePart(path, workbookRelsName, package->Read(workbookRelsName),
                                    [this](std::string_view xml) { return ParseRelationships(xml, workbookPartName); });
}

class XlsxWorksheet : public host::Worksheet {
public:
    XlsxWorksheet(std::shared_ptr<Book> book, std::string name, std::string partName)
        : m_book(std::move(book)), m_name(std::move(name)), m_partName(std::move(partName)) {}

    std::string Name() const override { return m_name; }
    const std::string& PartName() const { return m_partName; }

    std::optional<Rect> UsedRect() const override { return Part().UsedRect(); }

    std::string CellText(int32_t row, int32_t column) const override {
        std::optional<uint32_t> index = Part().Find(row, column);
        return index ? Text(*index) : std::string();
    }

    StoredValue CellStored(int32_t row, int32_t column) const override {
        std::optional<uint32_t> index = Part().Find(row, column);
        return index ? Stored(*index) : StoredValue{};
    }

    void SetCellValue(int32_t row, int32_t column, double value) override {
        if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) {
            throw Failure(errors::kHostError, "The cell is outside the sheet.");
        }
        WorksheetPart& part = Part();
        std::optional<uint32_t> index = part.Find(row, column);
        if (index) {
            part.SetNumber(*index, value);
        } else {
            part.AddNumber(row, column, value);
        }
    }

    void ForEachPresentCell(const Rect& rect, const std::function<void(host::Cell&)>& visit) override;

    std::string Text(uint32_t index) const {
        const Book& book = *m_book;
        return Part().Text(index, book.strings, book.styles, book.options.locale, book.workbook.date1904);
    }
    bool ShowsPlainNumber(uint32_t index, const NumberLocale& locale) const {
        const NumberLocale& own = m_book->options.locale;
        return locale.decimal == own.decimal && locale.group == own.group &&
               Part().ShowsPlainNumber(index, m_book->styles);
    }
    StoredValue Stored(uint32_t index) const { return Part().Stored(index, m_book->strings); }
    void SetNumber(uint32_t index, double value) { Part().SetNumber(index, value); }
    const CellEntry& Entry(uint32_t index) const { return Part().Entry(index); }

    // Saving.
    bool Dirty() const { return m_unsaved || (m_part && m_part->Changed()); }
    bool FormulaReplaced() const { return m_formulaReplaced || (m_part && m_part->FormulaReplaced()); }
    // The part's new content, deflated. The parsed form is released on the way, one sheet at a
    // time, so that a save holds at most one sheet's XML twice; the sheet stays unsaved (and is
    // parsed again from this when used) until ReleasePending().
    const Deflated& Pending(const DeflateChoice& choice) {
        if (m_part && (m_part->Changed() || m_unsaved)) {
            m_formulaReplaced = m_formulaReplaced || m_part->FormulaReplaced();
            m_hasFormulas = m_part->HasFormulas();
            // Spliced and deflated in pieces, side by side.
            std::vector<std::string> xml = m_part->Serialize(PieceCuts(m_part->XmlSize(), choice));
            m_part.reset();
            m_pending = Deflate(std::vector<std::string_view>(xml.begin(), xml.end()), choice);
            m_unsaved = true;
        }
        return m_pending;
    }
    void ReleasePending() {
        m_part.reset();
        m_pending = {};
        m_formulaReplaced = false;
        m_unsaved = false;
    }
    // Whether the sheet holds a formula; reads the part when it was not parsed.
    bool HoldsFormulas() const {
        if (m_part) {
            return m_part->HasFormulas();
        }
        if (m_hasFormulas) {
            return *m_hasFormulas;
        }
        FormulaScanner scanner;
        bool found = false;
        m_book->package->Stream(m_partName, [&](std::string_view chunk) {
            found = scanner.Feed(chunk);
            return !found;
        });
        m_hasFormulas = found;
        return found;
    }

private:
    WorksheetPart& Part() const {
        if (!m_part) {
            const Book& book = *m_book;
            WorksheetPart::Context context{book.strings.Count(), book.styles.Count(), book.workbook.date1904};
            try {
                std::string xml;
                if (m_unsaved && !m_part) {
                    if (!InflateExactly(m_pending.bytes, m_pending.size, xml)) {
                        throw std::logic_error("the unsaved sheet does not inflate");
                    }
                } else {
                    xml = book.package->Read(m_partName);
                }
                m_part = std::make_unique<WorksheetPart>(std::move(xml), context);
            } catch (const XmlError& error) {
                throw refusal::Damaged(book.path,
                                       "the sheet \"" + m_name + "\" is not valid XML (" + error.what() + ")");
            } catch (const std::runtime_error& error) {
                if (dynamic_cast<const Failure*>(&error)) {
                    throw;
                }
                throw refusal::Damaged(book.path, "on the sheet \"" + m_name + "\", " + error.what());
            }
        }
        return *m_part;
    }

    std::shared_ptr<Book> m_book;
    std::string m_name;
    std::string m_partName;
    mutable std::unique_ptr<WorksheetPart> m_part;
    Deflated m_pending;  // the new content of a changed sheet that is not saved yet
    mutable std::optional<bool> m_hasFormulas;
    bool m_formulaReplaced = false;
    mutable bool m_unsaved = false;  // m_pending, or the part parsed from it, differs from the file
};

namespace {

class XlsxCell : public host::Cell {
public:
    XlsxCell(XlsxWorksheet& sheet, uint32_t index) : m_sheet(sheet), m_index(index) {}

    int32_t Row() const override { return static_cast<int32_t>(m_sheet.Entry(m_index).row); }
    int32_t Column() const override { return m_sheet.Entry(m_index).column; }
    StoredValue Stored() const override { return m_sheet.Stored(m_index); }
    std::string Text() const override { return m_sheet.Text(m_index); }
    bool ShowsPlainNumber(const NumberLocale& locale) const override {
        return m_sheet.ShowsPlainNumber(m_index, locale);
    }
    void SetValue(double value) override { m_sheet.SetNumber(m_index, value); }

private:
    XlsxWorksheet& m_sheet;
    uint32_t m_index;
};

}  // namespace

void XlsxWorksheet::ForEachPresentCell(const Rect& rect, const std::function<void(host::Cell&)>& visit) {
    Part().ForEach(rect, [&](uint32_t index) {
        XlsxCell cell(*this, index);
        visit(cell);
    });
}

XlsxWorkbook::XlsxWorkbook(std::unique_ptr<ZipPackage> package, const OpenOptions& options)
    : m_book(std::make_shared<Book>()) {
    Book& book = *m_book;
    book.path = package->Path();
    book.options = options;
    book.package = std::move(package);
    const std::string& path = book.path;
    book.LoadPackageParts();
    if (const Relationship* rel = book.RelationshipOfType("sharedStrings"); rel && book.package->Has(rel->target)) {
        book.strings = ParsePackagePart(path, rel->target, book.package->Read(rel->target),
                                        [](std::string_view xml) { return SharedStrings::Parse(xml); });
    }
    if (const Relationship* rel = book.RelationshipOfType("styles"); rel && book.package->Has(rel->target)) {
        book.styles = ParsePackagePart(path, rel->target, book.package->Read(rel->target),
                                       [](std::string_view xml) { return Styles::Parse(xml); });
    }
    for (size_t tab = 0; tab < book.workbook.sheets.size(); ++tab) {
        const SheetEntry& entry = book.workbook.sheets[tab];
        const Relationship* rel = nullptr;
        for (const auto& candidate : book.workbookRels) {
            if (candidate.id == entry.relationshipId) {
                rel = &candidate;
            }
        }
        if (!rel) {
            throw refusal::Damaged(path, "the sheet \"" + entry.name + "\" has no part");
        }
        if (rel->type != "worksheet") {
            continue;  // chart sheets, dialog sheets and macro sheets are not worksheets
        }
        if (!book.package->Has(rel->target)) {
            throw refusal::Damaged(path, "the part of the sheet \"" + entry.name + "\" is missing");
        }
        auto sheet = std::make_shared<XlsxWorksheet>(m_book, entry.name, rel->target);
        m_sheets.push_back(sheet);
        if (tab == book.workbook.activeTab) {
            m_active = sheet;
        }
    }
}

XlsxWorkbook::~XlsxWorkbook() = default;

std::string XlsxWorkbook::FullName() const {
    return m_book->path;
}

std::vector<std::shared_ptr<host::Worksheet>> XlsxWorkbook::Worksheets() {
    return {m_sheets.begin(), m_sheets.end()};
}

std::shared_ptr<host::Worksheet> XlsxWorkbook::ActiveSheet() {
    return m_active;
}

bool XlsxWorkbook::HoldsFormulas() const {
    if (m_book->RelationshipOfType("calcChain")) {
        return true;
    }
    for (const auto& sheet : m_sheets) {
        if (sheet->HoldsFormulas()) {
            return true;
        }
    }
    return false;
}

void XlsxWorkbook::Save() {
    Write({});
}

void XlsxWorkbook::SaveCopyAs(const std::string& path) {
    if (path.empty()) {
        throw refusal::SaveFailed(path, "no file name was given");
    }
    Write(path);
}

void XlsxWorkbook::Write(const std::string& copy) {
    Book& book = *m_book;
    std::vector<XlsxWorksheet*> dirty;
    bool formulaReplaced = false;
    for (const auto& sheet : m_sheets) {
        if (sheet->Dirty()) {
            dirty.push_back(sheet.get());
            formulaReplaced = formulaReplaced || sheet->FormulaReplaced();
        }
    }
    if (dirty.empty()) {
        if (!copy.empty()) {
            book.package->SaveCopyAs(copy, {}, {});
        }
        return;  // nothing to write: the file stays byte for byte as it is
    }
    // Smallest first: each sheet's parsed form is gone before the next, larger one is copied.
    std::stable_sort(dirty.begin(), dirty.end(), [&book](XlsxWorksheet* a, XlsxWorksheet* b) {
        return book.package->Size(a->PartName()) < book.package->Size(b->PartName());
    });
    std::map<std::string, const Deflated*> replaced;
    std::map<std::string, Deflated> rewritten;  // the small parts edited for the save
    std::vector<std::string> removed;
    for (XlsxWorksheet* sheet : dirty) {
        replaced[sheet->PartName()] = &sheet->Pending(book.options.deflate);
    }
    std::string workbookXml;
    std::vector<Splice> workbookEdits;
    if (HoldsFormulas()) {
        // Converted cells feed formulas: have the application recalculate them when it opens the file.
        if (std::optional<Splice> edit = book.workbook.FullCalcOnLoad()) {
            workbookEdits.push_back(*edit);
        }
    }
    const Relationship* chain = book.RelationshipOfType("calcChain");
    if (formulaReplaced && chain) {
        // The calculation chain lists formula cells; one that now holds a number would make the
        // application report the file as damaged. It rebuilds the chain itself.
        removed.push_back(chain->target);
        std::string rels = book.package->Read(book.workbookRelsName);
        std::string newRels = ApplySplices(rels, {{chain->span.begin, chain->span.end, ""}});
        rewritten[book.workbookRelsName] = Deflate(newRels, book.options.deflate);
        if (const ContentTypes::Entry* entry = book.contentTypes.OverrideOf(chain->target)) {
            std::string types = book.package->Read(kContentTypesPart);
            rewritten[kContentTypesPart] =
                Deflate(ApplySplices(types, {{entry->span.begin, entry->span.end, ""}}), book.options.deflate);
        }
    }
    if (!workbookEdits.empty()) {
        std::string xml = book.package->Read(book.workbookPartName);
        rewritten[book.workbookPartName] = Deflate(ApplySplices(xml, workbookEdits), book.options.deflate);
    }
    for (const auto& [name, data] : rewritten) {
        replaced[name] = &data;
    }
    if (!copy.empty()) {
        book.package->SaveCopyAs(copy, replaced, removed);
        return;  // the workbook's own file is as it was, so its changes are still unsaved
    }
    book.package->Save(replaced, removed);
    for (XlsxWorksheet* sheet : dirty) {
        sheet->ReleasePending();
    }
    // Offsets in the workbook-level parts have moved; read them again from the new file.
    book.LoadPackageParts();
}

}  // namespace host::xlsx
