// The worksheets of the Office package formats (.xlsx, .xlsb) behind the host interface: the
// sheet's part is read when first used, its cells are reached through the shared worksheet over
// the part's table of cells (sheet_table.h), and a changed part is kept deflated from the start of
// a save until the new file is in place.
//
// Book (a PackageBook) must also hold strings (SharedStrings), styles (Styles) and
// workbook.date1904. Part is the table of cells of one sheet part: UsedRect, Find, Entry(index)
// with row and column, ForEach, Stored, Text, ShowsPlainNumber, PlainNumber, SetNumber, AddNumber,
// Changed, FormulaReplaced, HasFormulas, Size and Serialize(cuts), which writes the part with every
// change in it, in consecutive pieces made side by side, cut at the first cell from each of these
// fractions of the part on (increasing, between 0 and 1; fewer pieces where cells are few).
// SetNumber fails for a cell inside an array formula or data table of several cells.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/containers/zip/deflate.h"
#include "host/contract/host.h"
#include "host/contract/sheet_table.h"

namespace host {

// A sheet part's table bound to its book: the strings, cell styles and date system its cells are
// shown with.
template <typename Book, typename Part>
class PackageSheetTable : public IndexedTableView<Part> {
public:
    PackageSheetTable(Part& part, const Book& book) : IndexedTableView<Part>(part), m_book(&book) {}

    int32_t RowOf(uint32_t index) const { return static_cast<int32_t>(Cells().Entry(index).row); }
    int32_t ColumnOf(uint32_t index) const { return Cells().Entry(index).column; }
    StoredValue Stored(uint32_t index) const { return Cells().Stored(index, m_book->strings); }
    std::string Text(uint32_t index, const NumberLocale& locale) const {
        return Cells().Text(index, m_book->strings, m_book->styles, locale, m_book->workbook.date1904);
    }
    bool ShowsPlainNumber(uint32_t index) const { return Cells().ShowsPlainNumber(index, m_book->styles); }
    std::optional<double> PlainNumber(uint32_t index) const { return Cells().PlainNumber(index, m_book->styles); }

private:
    const Part& Cells() const { return *this->m_table; }

    const Book* m_book;
};

template <typename Book, typename Part>
class PackageWorksheet : public TableWorksheet<PackageSheetTable<Book, Part>> {
public:
    PackageWorksheet(std::shared_ptr<Book> book, std::string name, std::string partName)
        : TableWorksheet<PackageSheetTable<Book, Part>>(book->options.locale),
          m_book(std::move(book)),
          m_name(std::move(name)),
          m_partName(std::move(partName)) {}

    std::string Name() const override { return m_name; }
    const std::string& PartName() const { return m_partName; }

    // Saving.
    bool Dirty() const { return m_unsaved || (m_part && m_part->Changed()); }
    bool FormulaReplaced() const { return m_formulaReplaced || (m_part && m_part->FormulaReplaced()); }
    // The part's new content, deflated. The parsed form is released on the way, one sheet at a
    // time, so that a save holds at most one sheet's part twice; the sheet stays unsaved (and is
    // read again from this when used) until ReleasePending().
    const Deflated& Pending(const DeflateChoice& choice) {
        if (m_part && (m_part->Changed() || m_unsaved)) {
            m_formulaReplaced = FormulaReplaced();
            m_hasFormulas = m_part->HasFormulas();
            WillWrite(*m_part);
            // Written and deflated in pieces, side by side.
            std::vector<std::string> pieces = m_part->Serialize(PieceCuts(m_part->Size(), choice));
            m_part.reset();
            m_pending = Deflate(std::vector<std::string_view>(pieces.begin(), pieces.end()), choice);
            m_unsaved = true;
        }
        return m_pending;
    }
    void ReleasePending() {
        m_part.reset();
        m_pending = {};
        m_formulaReplaced = false;
        m_unsaved = false;
        Released();
    }
    // Whether the sheet holds a formula; reads the part when it was not read.
    bool HoldsFormulas() const {
        if (m_part) {
            return m_part->HasFormulas();
        }
        if (!m_hasFormulas) {
            m_hasFormulas = ScanForFormulas();
        }
        return *m_hasFormulas;
    }

protected:
    // The part read from its bytes. Fails with a refusal naming the file for a damaged part.
    virtual std::unique_ptr<Part> Read(std::string bytes) const = 0;
    // The part read from the package; a host may read it while it is still being inflated.
    virtual std::unique_ptr<Part> ReadFromPackage() const { return Read(m_book->package->Read(m_partName)); }
    // Whether the part as the file holds it has a formula, without reading it into a table.
    virtual bool ScanForFormulas() const = 0;
    // The changed part is about to be written, then released; and the saved file now holds it.
    virtual void WillWrite(const Part&) {}
    virtual void Released() {}

    PackageSheetTable<Book, Part> Table() const override { return {ThePart(), *m_book}; }

    Part& ThePart() const {
        if (!m_part) {
            if (m_unsaved) {
                std::string bytes;
                if (!InflateExactly(m_pending.bytes, m_pending.size, bytes)) {
                    throw std::logic_error("the unsaved sheet does not inflate");
                }
                m_part = Read(std::move(bytes));
            } else {
                m_part = ReadFromPackage();
            }
        }
        return *m_part;
    }

    std::shared_ptr<Book> m_book;
    std::string m_name;
    std::string m_partName;

private:
    mutable std::unique_ptr<Part> m_part;
    Deflated m_pending;  // the new content of a changed sheet that is not saved yet
    mutable std::optional<bool> m_hasFormulas;
    bool m_formulaReplaced = false;
    bool m_unsaved = false;  // m_pending, or the part read from it, differs from the file
};

}  // namespace host
