#include "host/xls/xls_workbook.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

#include "host/binary/little_endian.h"
#include "host/containers/cfb/opened_compound_file.h"
#include "host/contract/sheet_table.h"
#include "host/files/refusal.h"
#include "host/files/safe_save.h"
#include "host/files/save_observer.h"
#include "host/files/side_by_side.h"
#include "host/xls/cell_table.h"
#include "host/xls/globals.h"
#include "host/xls/stream_edits.h"

namespace host::xls {

namespace {

constexpr uint16_t kDefaultCellXf = 15;  // Excel's first cell format, after the 15 style formats
constexpr int kWsBoolSearch = 64;        // records after a sheet's BOF in which its WSBOOL lies

// Whether the substream at bof, which the workbook lists as a worksheet or dialog sheet, is a
// worksheet rather than a dialog sheet (a worksheet substream whose WSBOOL says so). A substream
// of another kind there (the globals, a chart, a macro sheet) is damage: taken for a sheet to skip,
// it would leave the listed sheet unconverted while the rest of the workbook is.
bool IsWorksheet(std::string_view stream, uint32_t bof) {
    if (bof >= stream.size()) {
        throw BiffDamage("a sheet's place lies past the end of the workbook stream");
    }
    RecordWalk walk(stream, bof);
    std::optional<Record> first = walk.Next();
    if (!first || first->type != rt::kBof) {
        throw BiffDamage("a sheet's substream does not begin with a BOF record");
    }
    if (uint16_t kind = Le16(first->body, 2); kind != substream::kWorksheet) {
        throw BiffDamage(kind == substream::kGlobals
                             ? "its place in the workbook stream is the start of the workbook's globals"
                             : "its place in the workbook stream is the start of no worksheet (a substream of type " +
                                   std::to_string(kind) + ")");
    }
    for (int i = 0; i < kWsBoolSearch; ++i) {
        std::optional<Record> record = walk.Next();
        if (!record || record->type == rt::kEof || record->type == rt::kDimensions) {
            break;
        }
        if (record->type == rt::kWsBool) {
            return record->body.empty() || !(static_cast<uint8_t>(record->body[0]) & 0x10);
        }
    }
    return true;
}

// One walk over the stream's records from its start, which bytes after the last substream that
// are no records end: the offsets of the BOF records met (where substreams can begin), and whether
// a formula's record lies past the globals (as HoldsFormulas() says).
struct StreamOutline {
    std::set<uint32_t> starts;
    bool formulas = false;
};

StreamOutline Outline(std::string_view stream, uint32_t globalsEnd) {
    StreamOutline outline;
    RecordWalk walk(stream, 0);
    try {
        while (std::optional<Record> record = walk.Next()) {
            if (record->type == rt::kBof) {
                outline.starts.insert(record->offset);
            } else if (record->offset >= globalsEnd &&
                       (record->type == rt::kFormula || record->type == rt::kArray || record->type == rt::kShrFmla)) {
                outline.formulas = true;
            }
        }
    } catch (const BiffDamage&) {
    }
    return outline;
}

// The globals at the start of stream, every number format parsed: the sheets show their cells
// with them side by side.
Globals SharedGlobals(std::string_view stream) {
    Globals globals = ReadGlobals(stream);
    globals.formats.ParseAll();
    return globals;
}

}  // namespace

// What a workbook and its sheets share; the sheets keep it alive past a quit instance.
struct Book {
    std::string path;
    OpenOptions options;
    std::unique_ptr<OpenedFile> file;
    std::optional<cfb::CompoundFile> container;
    uint32_t streamId = 0;
    std::string stream;  // the workbook stream
    Globals globals;
    uint64_t generation = 0;            // counts saves: the stream a sheet's table was read from
    std::optional<bool> holdsFormulas;  // known from the walk at open, until a save

    void Load();
    // For the sheet whose substream begins at bof, and ends before the next sheet's begins.
    CellTable::Context TableContext(uint32_t bof) const {
        auto end = static_cast<uint32_t>(stream.size());
        for (const SheetEntry& sheet : globals.sheets) {
            if (sheet.bof > bof) {
                end = std::min(end, sheet.bof);
            }
        }
        return {stream,
                globals.biff,
                globals.codePage.get(),
                globals.strings.size(),
                globals.formats.CellFormatCount() > kDefaultCellXf ? kDefaultCellXf : uint16_t{0},
                end};
    }
};

void Book::Load() {
    const cfb::Entry& entry = container->Entries()[streamId];
    if (entry.size > std::numeric_limits<uint32_t>::max()) {
        throw refusal::TooLarge(path, "its workbook stream is larger than 4 GB, more than an .xls file can hold");
    }
    try {
        stream = container->ReadStream(streamId);
        globals = SharedGlobals(stream);
    } catch (const Damage& damage) {
        throw refusal::Damaged(path, damage);
    }
    if (globals.encrypted) {
        throw refusal::PasswordProtected(path);
    }
}

// A sheet's table bound to its book: the shared strings, cell formats and date system its cells
// are shown with.
class XlsSheetTable : public IndexedTableView<CellTable> {
public:
    XlsSheetTable(CellTable& table, const Book& book) : IndexedTableView(table), m_book(&book) {}

    // The file counts rows and columns from 0.
    int32_t RowOf(uint32_t index) const { return m_table->Entry(index).row + 1; }
    int32_t ColumnOf(uint32_t index) const { return m_table->Entry(index).column + 1; }
    StoredValue Stored(uint32_t index) const { return m_table->Stored(index, m_book->globals.strings); }
    std::string Text(uint32_t index, const NumberLocale& locale) const {
        const Globals& globals = m_book->globals;
        return m_table->Text(index, globals.strings, globals.formats, locale, globals.date1904);
    }
    bool ShowsPlainNumber(uint32_t index) const { return m_table->ShowsPlainNumber(index, m_book->globals.formats); }
    std::optional<double> PlainNumber(uint32_t index) const {
        return m_table->PlainNumber(index, m_book->globals.formats);
    }

private:
    const Book* m_book;
};

class XlsWorksheet : public TableWorksheet<XlsSheetTable> {
public:
    XlsWorksheet(std::shared_ptr<Book> book, size_t tab)
        : TableWorksheet(book->options.locale, CellTable::MaxRows(book->globals.biff), CellTable::MaxColumns()),
          m_book(std::move(book)),
          m_tab(tab) {}

    std::string Name() const override { return m_book->globals.sheets[m_tab].name; }

    // Reads the sheet's table now, to have it when first used; a sheet that fails to read fails
    // again then.
    void ReadAhead() const {
        try {
            Table();
        } catch (const Failure&) {
        }
    }

    bool Changed() const { return Current() && m_table->Changed(); }
    size_t ChangedCells() const { return Current() ? m_table->ChangedCells() : 0; }
    void AppendEdits(StreamEdits& edits) const { m_table->AppendEdits(edits); }

protected:
    XlsSheetTable Table() const override {
        if (!Current()) {
            m_table.reset();
            try {
                uint32_t bof = m_book->globals.sheets[m_tab].bof;
                m_table = std::make_unique<CellTable>(m_book->TableContext(bof), bof);
            } catch (const Damage& damage) {
                throw refusal::Damaged(m_book->path, damage, refusal::DamagePlace::Sheet(Name()));
            }
            m_generation = m_book->generation;
        }
        return {*m_table, *m_book};
    }

private:
    bool Current() const { return m_table && m_generation == m_book->generation; }

    std::shared_ptr<Book> m_book;
    size_t m_tab;  // in the workbook's list of sheets
    mutable std::unique_ptr<CellTable> m_table;
    mutable uint64_t m_generation = 0;
};

XlsWorkbook::XlsWorkbook(std::unique_ptr<OpenedFile> file, cfb::CompoundFile container, uint32_t streamId,
                         const OpenOptions& options)
    : m_book(std::make_shared<Book>()) {
    Book& book = *m_book;
    book.path = file->Path();
    book.options = options;
    book.file = std::move(file);
    book.container.emplace(std::move(container));
    book.streamId = streamId;
    book.Load();
    // Each worksheet is a substream of its own, starting at a record: its records are changed by
    // it alone.
    StreamOutline outline = Outline(book.stream, book.globals.end);
    book.holdsFormulas = outline.formulas;
    const std::set<uint32_t>& starts = outline.starts;
    std::set<uint32_t> taken;
    for (size_t tab = 0; tab < book.globals.sheets.size(); ++tab) {
        const SheetEntry& entry = book.globals.sheets[tab];
        if (entry.type != SheetEntry::Worksheet) {
            continue;
        }
        bool worksheet;
        try {
            worksheet = IsWorksheet(book.stream, entry.bof);
            if (worksheet && (!starts.count(entry.bof) || !taken.insert(entry.bof).second)) {
                throw BiffDamage("its place in the workbook stream is no substream of its own");
            }
        } catch (const Damage& damage) {
            // Worded as the sheet's entry, not as damage on the sheet: the sheet has none yet.
            throw refusal::Damaged(book.path, Damage("the sheet \"" + entry.name + "\": " + damage.what()));
        }
        if (!worksheet) {
            continue;
        }
        auto sheet = std::make_shared<XlsWorksheet>(m_book, tab);
        m_sheets.push_back(sheet);
        if (tab == book.globals.activeTab) {
            m_active = sheet;
        }
    }
    // The sheets' tables are read side by side where there are cores for it: each sheet's
    // reading touches its own table and only reads the book (whose code page takes turns).
    size_t threads = std::min(ThreadsToUse(options.sheetThreads), m_sheets.size());
    if (threads > 1) {
        SideBySide(threads, [&](size_t thread) {
            for (size_t i = thread; i < m_sheets.size(); i += threads) {
                m_sheets[i]->ReadAhead();
            }
        });
    }
}

XlsWorkbook::~XlsWorkbook() = default;

std::string XlsWorkbook::FullName() const {
    return m_book->path;
}

void XlsWorkbook::Write(const std::string& copy) {
    Book& book = *m_book;
    const std::string& target = copy.empty() ? book.path : copy;
    StreamEdits edits;
    size_t changed = 0;
    for (const auto& sheet : m_sheets) {
        changed += sheet->ChangedCells();
    }
    edits.Reserve(changed + 2);
    bool changes = false;
    for (const auto& sheet : m_sheets) {
        changes = changes || sheet->Changed();
    }
    if (changes && copy.empty()) {
        SaveComing(*book.file);
    }
    if (changes && (book.holdsFormulas ? *book.holdsFormulas : HoldsFormulas(book.globals, book.stream))) {
        RequestRecalculation(book.globals, book.stream, edits);  // first: edits come in stream order
    }
    for (const auto& sheet : m_sheets) {
        if (sheet->Changed()) {
            sheet->AppendEdits(edits);
        }
    }
    if (!changes) {
        if (!copy.empty()) {  // nothing changed: the copy is the file as it is
            SafeSave(*book.file, copy, true, book.options.writeFault).CopyOpened();
        }
        return;  // nothing to write: the file stays byte for byte as it is
    }
    std::string stream;
    try {
        stream = edits.Apply(book.stream, book.globals.biff, ThreadsToUse(book.options.sheetThreads));
    } catch (const BiffDamage& damage) {
        throw refusal::SaveFailed(target, damage.what());
    }
    SafeSave save(*book.file, target, !copy.empty(), book.options.writeFault);
    save.Start();
    try {
        book.container->Write(book.streamId, stream,
                              [&save](std::string_view bytes) { save.Append(bytes.data(), bytes.size()); });
    } catch (const Damage& damage) {
        throw refusal::Damaged(book.path, damage);
    } catch (const std::length_error&) {
        throw refusal::SaveFailed(target, "the workbook stream is too large for its compound file");
    }
    save.Finish();
    if (!copy.empty()) {
        return;  // the workbook's own file is as it was, so its changes are still unsaved
    }
    // The file is the new one now: read on from it, with the stream just written.
    book.file = std::make_unique<OpenedFile>(book.path);
    book.container.reset();
    book.container.emplace(cfb::ReadCompoundFile(*book.file));
    book.stream = std::move(stream);
    try {
        book.globals = SharedGlobals(book.stream);
    } catch (const Damage& damage) {
        throw refusal::Damaged(book.path, damage);
    }
    book.holdsFormulas.reset();
    ++book.generation;
}

}  // namespace host::xls
