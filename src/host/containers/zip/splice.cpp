/*
 * Edits a part's bytes by ranges. CheckSplices validates a list sorted by begin, and ApplySplices
 * rewrites a whole part in one pass. AssignSplices records, for each piece of a part, the index
 * range of the splices that piece owns, and a PieceWriter later walks exactly that range, so both
 * must be given the same sorted list.
 */
#include "host/containers/zip/splice.h"

#include <algorithm>
#include <string>

namespace host {

void CheckSplices(const std::vector<Splice>& sorted, uint64_t partSize) {
    uint64_t reached = 0;  // the end of the edits so far
    const Splice* previous = nullptr;
    for (const Splice& splice : sorted) {
        if (splice.begin > splice.end || splice.end > partSize) {
            throw SpliceConflict("an edit of bytes " + std::to_string(splice.begin) + " to " +
                                 std::to_string(splice.end) + " runs outside the part of " + std::to_string(partSize) +
                                 " bytes");
        }
        // The list is sorted, so only the previous end needs comparing: after [2, 5), a splice
        // beginning at 5 passes and one beginning at 4 overlaps.
        if (splice.begin < reached) {
            throw SpliceConflict("two edits overlap at byte " + std::to_string(splice.begin));
        }
        // Two insertions at one place are two edits; the same range replaced twice is one too many.
        if (previous && splice.begin == splice.end && previous->begin == splice.begin && previous->end == splice.end &&
            previous->text == splice.text && !splice.text.empty()) {
            throw SpliceConflict("the same insertion is made twice at byte " + std::to_string(splice.begin));
        }
        reached = splice.end;
        previous = &splice;
    }
}

std::string ApplySplices(std::string_view original, std::vector<Splice> splices) {
    // stable_sort keeps insertions that share a begin in the order given, which is the order their
    // texts are written.
    std::stable_sort(splices.begin(), splices.end(),
                     [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
    CheckSplices(splices, original.size());
    std::string out;
    size_t grow = 0;
    for (const auto& splice : splices) {
        grow += splice.text.size();
    }
    out.reserve(original.size() + grow);
    uint64_t position = 0;
    // For "abcdef" with {1, 3, "X"} and {3, 3, "Y"}, this writes "a" and "X" and moves position to
    // 3. Nothing is copied before "Y", and the tail "def" gives "aXYdef".
    for (const auto& splice : splices) {
        out.append(original.substr(position, splice.begin - position));
        out += splice.text;
        position = std::max(position, splice.end);
    }
    out.append(original.substr(position));
    return out;
}

bool Straddles(const std::vector<Splice>& splices, uint64_t cut) {
    // Both comparisons are strict, so a cut at a splice's begin or end, or at an insertion, does
    // not straddle it.
    return std::any_of(splices.begin(), splices.end(), [cut](const Splice& s) { return s.begin < cut && s.end > cut; });
}

void AssignSplices(std::vector<PartPiece>& pieces, const std::vector<Splice>& sorted) {
    CheckSplices(sorted, pieces.empty() ? 0 : pieces.back().end);
    auto before = [&sorted](uint64_t position) {
        return static_cast<size_t>(std::partition_point(sorted.begin(), sorted.end(),
                                                        [position](const Splice& s) { return s.begin < position; }) -
                                   sorted.begin());
    };
    for (PartPiece& piece : pieces) {
        piece.firstSplice = before(piece.begin);
        // A splice beginning exactly at a boundary goes to the piece that starts there. The last
        // piece also takes insertions at the part's end, which no piece would otherwise own:
        // pieces [0, 10) and [10, 20) with splices at 4, 10 and 20 get [0, 1) and [1, 3).
        piece.endSplice = &piece == &pieces.back() ? sorted.size() : before(piece.end);
    }
}

PieceWriter::PieceWriter(std::string& out, std::string_view part, const std::vector<Splice>& sorted,
                         const PartPiece& piece)
    : m_out(out), m_part(part), m_splices(sorted), m_piece(piece), m_position(piece.begin), m_next(piece.firstSplice) {}

uint64_t PieceWriter::SplicedSize() const {
    // The subtraction wraps for a splice that shrinks its range, and the unsigned sum wraps back:
    // a 10-byte piece with [2, 6) replaced by one byte gives 10 + (1 - 4) = 7.
    uint64_t size = m_piece.end - m_piece.begin;
    for (size_t i = m_piece.firstSplice; i < m_piece.endSplice; ++i) {
        size += m_splices[i].text.size() - (m_splices[i].end - m_splices[i].begin);
    }
    return size;
}

void PieceWriter::WriteTo(uint64_t position) {
    // Splices beginning at position are applied before copying up to it, so an insertion there
    // lands ahead of what the caller writes next. A replacement reaching past position moves
    // m_position beyond it, and nothing more is copied.
    while (m_next < m_piece.endSplice && m_splices[m_next].begin <= position) {
        Apply(m_splices[m_next++]);
    }
    if (position > m_position) {
        m_out.append(m_part.substr(m_position, position - m_position));
        m_position = position;
    }
}

void PieceWriter::Finish() {
    while (m_next < m_piece.endSplice) {
        Apply(m_splices[m_next++]);
    }
    WriteTo(m_piece.end);
}

void PieceWriter::Apply(const Splice& splice) {
    // Relies on splice.begin being at or after m_position, so a caller's SkipTo must not pass the
    // begin of a splice not yet applied.
    m_out.append(m_part.substr(m_position, splice.begin - m_position));
    m_out += splice.text;
    m_position = std::max(m_position, splice.end);
}

}  // namespace host
