// Building a worksheet's table of cells, rows and formula blocks from the events of its markup,
// whichever reader sends them (expat, or the sheet scanner inside sheetData).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/containers/zip/xml.h"
#include "host/xlsx/sheet_scanner.h"
#include "host/xlsx/worksheet_part.h"

namespace host::xlsx {

class WorksheetPart::Reader : public SheetEvents {
public:
    // Which part of the document this reader sees: all of it, or (when a large sheet is read on
    // two threads) its first half closed off early, or its second half opened with copies of the
    // root and sheetData start tags that lie shift bytes before their place in the document.
    enum class Piece { Whole, Head, Tail };

    Reader(WorksheetPart& part, const Context& context, Piece piece = Piece::Whole, int64_t shift = 0)
        : m_part(part), m_context(context), m_piece(piece), m_shift(shift) {}
    ~Reader() override;

    bool unsorted = false;
    // sheetData start tags seen.
    int sheetDataCount = 0;

    void Start(const char* rawName, const char** attributes, uint64_t offset, uint64_t length) override;
    void End(const char* rawName, uint64_t offset, uint64_t length) override;
    void Text(std::string_view text) override;
    void Namespace(const char* prefix, const char* uri) override;
    bool PlainCell(const PlainCellMarkup& cell) override;

    // From here on the events are those inside the sheetData element, whose start tag has been
    // read by another reader.
    void EnterSheetData();
    void Finish();

private:
    enum class Capture { None, Value, Formula, Inline };
    enum class FormulaKind { None, SharedMaster, SharedFollower, Block };
    enum class Type { Number, SharedString, InlineString, FormulaString, Boolean, Error, Date, Unknown };

    uint64_t EventOffset() const { return m_offset; }
    uint64_t EventLength() const { return m_length; }
    uint32_t Offset32(uint64_t offset) const;
    uint16_t Style(std::string_view text) const;
    void StartColumn(const char** attributes);
    void StartRow(const char** attributes);
    void EndRow();
    void StartCell(std::string_view prefix, const char** attributes, const std::string& namespaces);
    void BeginCell();
    bool CellAttribute(char key, std::string_view value);
    void BeginCellContent(std::string_view prefix, std::string extras);
    void StartFormula(const char** attributes);
    void EndCell();
    uint32_t AddText(std::string text);
    void DecodeValue(CellEntry& cell);
    static bool HasAttribute(const char** attributes, std::string_view name);
    static Type TypeOf(std::string_view text);

    WorksheetPart& m_part;
    const Context& m_context;
    Piece m_piece;
    int64_t m_shift;
    uint64_t m_offset = 0;  // of the event at hand
    uint64_t m_length = 0;
    int m_depth = 0;
    bool m_inSheetData = false;
    bool m_sawSheetData = false;
    bool m_inCols = false;
    bool m_inRow = false;
    bool m_inCell = false;
    bool m_inInline = false;
    bool m_inFormula = false;
    int m_phonetic = 0;
    Capture m_capture = Capture::None;
    uint32_t m_lastRow = 0;
    uint32_t m_nextColumn = 1;
    bool m_hasLast = false;
    uint32_t m_lastCellRow = 0;
    uint32_t m_lastCellColumn = 0;
    std::string m_pendingNamespaces;
    // The expanded name plain cells last came with, and its prefix.
    std::string m_plainCellName;
    std::string m_plainCellPrefix;
    uint64_t m_plainCells = 0;

    CellEntry m_cell{};
    uint64_t m_cellStartTagEnd = 0;
    Type m_type = Type::Number;
    std::string m_typeText;
    std::string m_value;
    bool m_hasValue = false;
    std::string m_inline;
    bool m_hasInline = false;
    CellExtras m_extras;

    FormulaKind m_formulaKind = FormulaKind::None;
    std::string m_formulaText;
    std::optional<Rect> m_formulaRef;
    std::vector<std::pair<std::string, std::string>> m_formulaAttributes;
    uint32_t m_si = 0;
    uint32_t m_formulaBegin = 0;
    uint64_t m_formulaStartTagEnd = 0;
    uint32_t m_formulaEnd = 0;
};

// Cells read as plain cells since the program started (on every thread, those of readings later
// thrown away too).
uint64_t PlainCellsRead();

// Sends what expat reads of a document to a sheet's reader.
class ExpatSheetReader : public XmlReader {
public:
    explicit ExpatSheetReader(SheetEvents& sheet) : m_sheet(sheet) { WantText(true); }

protected:
    void OnStart(const char* name, const char** attributes) override;
    void OnEnd(const char* name) override;
    void OnText(std::string_view text) override;
    void OnNamespace(const char* prefix, const char* uri) override;

private:
    SheetEvents& m_sheet;
};

}  // namespace host::xlsx
