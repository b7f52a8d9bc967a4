#include "host/xlsb/xlsb_workbook.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

#include "host/opc/main_document.h"
#include "host/opc/relationships.h"
#include "host/refusal.h"
#include "host/splice.h"
#include "host/xlsb/records.h"
#include "host/xlsb/shared_strings.h"
#include "host/xlsb/sheet_part.h"
#include "host/xlsb/styles_part.h"
#include "host/xlsb/workbook_part.h"
#include "host/xlsx/shared_strings.h"
#include "host/xlsx/styles_part.h"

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
struct Book {
    std::string path;
    OpenOptions options;
    std::unique_ptr<ZipPackage> package;
    std::string workbookPartName;
    std::string workbookRelsName;
    WorkbookPart workbook;
    std::vector<Relationship> workbookRels;
    ContentTypes contentTypes;
    xlsx::SharedStrings strings;
    xlsx::Styles styles;

    void LoadPackageParts() {
        MainDocument main = FindMainDocument(*package);
        contentTypes = std::move(main.contentTypes);
        workbookPartName = main.part;
        if (!package->Has(workbookPartName)) {
            throw refusal::Damaged(path, "its workbook part (" + workbookPartName + ") is missing");
        }
        workbook = ParsePackagePart(path, workbookPartName, package->Read(workbookPartName),
                                    [](std::string_view bytes) { return ParseWorkbookPart(bytes); });
        workbookRelsName = RelationshipsPartOf(workbookPartName);
        if (!package->Has(workbookRelsName)) {
            throw refusal::Damaged(path, "the workbook's relationships (" + workbookRelsName + ") are missing");
        }
        workbookRels =
            ParsePackagePart(path, workbookRelsName, package->Read(workbookRelsName),
                             [this](std::string_view xml) { return ParseRelationships(xml, workbookPartName); });
    }

    const Relationship* RelationshipOfType(const std::string& type) const {
        for (const auto& rel : workbookRels) {
            if (rel.type == type && !rel.external) {
                return &rel;
            }
        }
        return nullptr;
    }
};

class XlsbWorksheet : public host::Worksheet {
public:
    XlsbWorksheet(std::shared_ptr<Book> book, std::string name, std::string partName)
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
        SheetPart& part = Part();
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
    bool OffsetsKept() const { return m_offsetsKept && (!m_part || m_part->OffsetsKept()); }
    // The part's new content, deflated. The parsed form is released on the way, one sheet at a
    // time, so that a save holds at most one sheet's records twice; the sheet stays unsaved (and
    // is read again from this when used) until ReleasePending().
    const Deflated& Pending(const DeflateChoice& choice) {
        if (m_part && (m_part->Changed() || m_unsaved)) {
            m_formulaReplaced = FormulaReplaced();
            m_offsetsKept = OffsetsKept();
            m_hasFormulas = m_part->HasFormulas();
            std::string bytes = m_part->Serialize();
            m_part.reset();
            m_pending = Deflate(bytes, choice);
            m_unsaved = true;
        }
        return m_pending;
    }
    void ReleasePending() {
        m_part.reset();
        m_pending = {};
        m_formulaReplaced = false;
        m_offsetsKept = true;
        m_unsaved = false;
    }
    // Whether the sheet holds a formula; reads the part when it was not read.
    bool HoldsFormulas() const {
        if (m_part) {
            return m_part->HasFormulas();
        }
        if (!m_hasFormulas) {
            const Book& book = *m_book;
            m_hasFormulas = ParsePackagePart(book.path, m_partName, book.package->Read(m_partName),
                                             [](std::string_view bytes) { return PartHoldsFormulas(bytes); });
        }
        return *m_hasFormulas;
    }

private:
    SheetPart& Part() const {
        if (!m_part) {
            const Book& book = *m_book;
            SheetPart::Context context{book.strings.Count(), book.styles.Count()};
            try {
                std::string bytes;
                if (m_unsaved) {
                    if (!InflateExactly(m_pending.bytes, m_pending.size, bytes)) {
                        throw std::logic_error("the unsaved sheet does not inflate");
                    }
                } else {
                    bytes = book.package->Read(m_partName);
                }
                m_part = std::make_unique<SheetPart>(std::move(bytes), context);
            } catch (const RecordError& error) {
                throw refusal::Damaged(book.path, "on the sheet \"" + m_name + "\", " + error.what());
            }
        }
        return *m_part;
    }

    std::shared_ptr<Book> m_book;
    std::string m_name;
    std::string m_partName;
    mutable std::unique_ptr<SheetPart> m_part;
    Deflated m_pending;  // the new content of a changed sheet that is not saved yet
    mutable std::optional<bool> m_hasFormulas;
    bool m_formulaReplaced = false;
    bool m_offsetsKept = true;
    bool m_unsaved = false;  // m_pending, or the part read from it, differs from the file
};

namespace {

class XlsbCell : public host::Cell {
public:
    XlsbCell(XlsbWorksheet& sheet, uint32_t index) : m_sheet(sheet), m_index(index) {}

    int32_t Row() const override { return static_cast<int32_t>(m_sheet.Entry(m_index).row); }
    int32_t Column() const override { return m_sheet.Entry(m_index).column; }
    StoredValue Stored() const override { return m_sheet.Stored(m_index); }
    std::string Text() const override { return m_sheet.Text(m_index); }
    bool ShowsPlainNumber(const NumberLocale& locale) const override {
        return m_sheet.ShowsPlainNumber(m_index, locale);
    }
    void SetValue(double value) override { m_sheet.SetNumber(m_index, value); }

private:
    XlsbWorksheet& m_sheet;
    uint32_t m_index;
};

}  // namespace

void XlsbWorksheet::ForEachPresentCell(const Rect& rect, const std::function<void(host::Cell&)>& visit) {
    Part().ForEach(rect, [&](uint32_t index) {
        XlsbCell cell(*this, index);
        visit(cell);
    });
}

XlsbWorkbook::XlsbWorkbook(std::unique_ptr<ZipPackage> package, const OpenOptions& options)
    : m_book(std::make_shared<Book>()) {
    Book& book = *m_book;
    book.path = package->Path();
    book.options = options;
    book.package = std::move(package);
    const std::string& path = book.path;
    book.LoadPackageParts();
    if (const Relationship* rel = book.RelationshipOfType("sharedStrings"); rel && book.package->Has(rel->target)) {
        book.strings = ParsePackagePart(path, rel->target, book.package->Read(rel->target),
                                        [](std::string_view bytes) { return ParseSharedStrings(bytes); });
    }
    if (const Relationship* rel = book.RelationshipOfType("styles"); rel && book.package->Has(rel->target)) {
        book.styles = ParsePackagePart(path, rel->target, book.package->Read(rel->target),
                                       [](std::string_view bytes) { return ParseStylesPart(bytes); });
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
        auto sheet = std::make_shared<XlsbWorksheet>(m_book, entry.name, rel->target);
        m_sheets.push_back(sheet);
        if (tab == book.workbook.activeTab) {
            m_active = sheet;
        }
    }
}

XlsbWorkbook::~XlsbWorkbook() = default;

std::string XlsbWorkbook::FullName() const {
    return m_book->path;
}

std::vector<std::shared_ptr<host::Worksheet>> XlsbWorkbook::Worksheets() {
    return {m_sheets.begin(), m_sheets.end()};
}

std::shared_ptr<host::Worksheet> XlsbWorkbook::ActiveSheet() {
    return m_active;
}

bool XlsbWorkbook::HoldsFormulas() const {
    if (m_book->RelationshipOfType("calcChain")) {
        return true;
    }
    return std::any_of(m_sheets.begin(), m_sheets.end(), [](const auto& sheet) { return sheet->HoldsFormulas(); });
}

void XlsbWorkbook::Save() {
    Write({});
}

void XlsbWorkbook::SaveCopyAs(const std::string& path) {
    if (path.empty()) {
        throw refusal::SaveFailed(path, "no file name was given");
    }
    Write(path);
}

void XlsbWorkbook::Write(const std::string& copy) {
    Book& book = *m_book;
    std::vector<XlsbWorksheet*> dirty;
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
    std::stable_sort(dirty.begin(), dirty.end(), [&book](XlsbWorksheet* a, XlsbWorksheet* b) {
        return book.package->Size(a->PartName()) < book.package->Size(b->PartName());
    });
    const DeflateChoice& deflate = book.options.deflate;
    std::map<std::string, const Deflated*> replaced;
    std::map<std::string, Deflated> rewritten;  // the small parts edited for the save
    std::vector<std::string> removed;
    std::vector<Splice> typeEdits;
    // Drops a part with the relationship (in relsPart) that names it and its content type.
    auto removePart = [&](std::vector<Splice>& relEdits, const Relationship& rel) {
        relEdits.push_back({rel.span.begin, rel.span.end, ""});
        if (book.package->Has(rel.target)) {
            removed.push_back(rel.target);
        }
        if (const ContentTypes::Entry* entry = book.contentTypes.OverrideOf(rel.target)) {
            typeEdits.push_back({entry->span.begin, entry->span.end, ""});
        }
    };
    for (XlsbWorksheet* sheet : dirty) {
        replaced[sheet->PartName()] = &sheet->Pending(deflate);
        // The binary index records where the sheet's rows lie in its part. Once they have moved it
        // would mislead the application, which rebuilds a missing index when it saves.
        std::string relsPart = RelationshipsPartOf(sheet->PartName());
        if (sheet->OffsetsKept() || !book.package->Has(relsPart)) {
            continue;
        }
        std::string rels = book.package->Read(relsPart);
        std::vector<Relationship> sheetRels = ParsePackagePart(book.path, relsPart, rels, [&](std::string_view xml) {
            return ParseRelationships(xml, sheet->PartName());
        });
        std::vector<Splice> relEdits;
        for (const Relationship& rel : sheetRels) {
            if (IsBinaryIndex(rel)) {
                removePart(relEdits, rel);
            }
        }
        if (!relEdits.empty()) {
            rewritten[relsPart] = Deflate(ApplySplices(rels, relEdits), deflate);
        }
    }
    if (HoldsFormulas()) {
        // Converted cells feed formulas: have the application recalculate them when it opens the file.
        if (std::optional<Splice> edit = book.workbook.FullCalcOnLoad()) {
            rewritten[book.workbookPartName] =
                Deflate(ApplySplices(book.package->Read(book.workbookPartName), {*edit}), deflate);
        }
    }
    const Relationship* chain = book.RelationshipOfType("calcChain");
    if (formulaReplaced && chain) {
        // The calculation chain lists formula cells; one that now holds a number would make the
        // application report the file as damaged. It rebuilds the chain itself.
        std::vector<Splice> relEdits;
        removePart(relEdits, *chain);
        rewritten[book.workbookRelsName] =
            Deflate(ApplySplices(book.package->Read(book.workbookRelsName), relEdits), deflate);
    }
    if (!typeEdits.empty()) {
        rewritten[kContentTypesPart] = Deflate(ApplySplices(book.package->Read(kContentTypesPart), typeEdits), deflate);
    }
    for (const auto& [name, data] : rewritten) {
        replaced[name] = &data;
    }
    if (!copy.empty()) {
        book.package->SaveCopyAs(copy, replaced, removed);
        return;  // the workbook's own file is as it was, so its changes are still unsaved
    }
    book.package->Save(replaced, removed);
    for (XlsbWorksheet* sheet : dirty) {
        sheet->ReleasePending();
    }
    // Offsets in the workbook-level parts have moved; read them again from the new file.
    book.LoadPackageParts();
}

}  // namespace host::xlsb
