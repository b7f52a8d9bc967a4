// Byte-range edits of a part: everything outside the edited ranges is kept byte for byte.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/edit_conflict.h"

namespace host {

struct Splice {
    uint64_t begin;  // replaced range [begin, end); begin == end inserts
    uint64_t end;
    std::string text;
};

// Edits that cannot all be made: two of them overlap or repeat, or one runs outside the part.
// Always a fault of the program that made them, never of the file; whoever saves refuses the save
// before anything is written.
class SpliceConflict : public EditConflict {
public:
    using EditConflict::EditConflict;
};

// Applies edits that do not overlap; insertions at the same place keep their order. Throws
// SpliceConflict for edits that overlap, repeat or run outside the part.
std::string ApplySplices(std::string_view original, std::vector<Splice> splices);
// Throws SpliceConflict unless the edits, sorted by where they begin, can all be made on a part
// of this size.
void CheckSplices(const std::vector<Splice>& sorted, uint64_t partSize);

// A stretch [begin, end) of a part written anew on its own, side by side with the others: the
// entries (cells, rows) that start in it, and the splices, of a list sorted by where they begin,
// that begin in it.
struct PartPiece {
    uint64_t begin = 0;
    uint64_t end = 0;
    uint32_t firstEntry = 0;
    uint32_t endEntry = 0;
    size_t firstSplice = 0;
    size_t endSplice = 0;
};

// Whether a cut at this place would fall inside one of the splices.
bool Straddles(const std::vector<Splice>& splices, uint64_t cut);
// Gives each piece (consecutive, the last one ending with the part) the splices that begin in
// it; the last piece takes those at its end too. Checks the splices first (CheckSplices).
void AssignSplices(std::vector<PartPiece>& pieces, const std::vector<Splice>& sorted);

// Writes one piece of a part: its bytes as they are between the edits, its splices in their places
// and, between them, edits of the caller's own.
class PieceWriter {
public:
    PieceWriter(std::string& out, std::string_view part, const std::vector<Splice>& sorted, const PartPiece& piece);
    // The piece's size with its splices in.
    uint64_t SplicedSize() const;
    // Writes what comes before position, with the splices that begin at or before it.
    void WriteTo(uint64_t position);
    // Goes on from position: what lies before it was written anew by the caller.
    void SkipTo(uint64_t position) { m_position = position; }
    // Writes the rest of the piece.
    void Finish();

private:
    void Apply(const Splice& splice);

    std::string& m_out;
    std::string_view m_part;
    const std::vector<Splice>& m_splices;
    const PartPiece& m_piece;
    uint64_t m_position;
    size_t m_next;
};

// The markup range of one element: its start tag, and the whole element through its end tag.
struct ElementSpan {
    uint64_t begin = 0;
    uint64_t startTagEnd = 0;
    uint64_t end = 0;
    bool empty() const { return startTagEnd == end; }  // written as <x .../>
};

}  // namespace host
