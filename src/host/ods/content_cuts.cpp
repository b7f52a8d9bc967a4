/*
 * Reads the start of content.xml and works out where a large part can be cut in two. ContentHead,
 * an XmlReader, keeps a stack of the elements open as it reads, takes the null date met outside
 * any table, and stops at the first row inside a table. FrameOf turns that stack into the markup
 * that closes the head and reopens the tail, RowStartFrom finds a row start tag to cut at, and
 * Halves::Join checks the halves against the head and frame. So ContentHead must read first, and
 * FrameOf and Join both index into its stack.
 */
#include "host/ods/content_cuts.h"

#include "host/ods/content_part.h"
#include "host/ods/odf_namespaces.h"

namespace host::ods {

void ContentHead::OnStart(const char* raw, const char** attributes) {
    XmlName name = ElementName(raw);
    // A row counts only once a table is open; Stop ends the reading, so open holds exactly the
    // elements around the first row.
    if (name.uri == kTableNs && name.local == "table-row" && m_tables > 0) {
        row = raw;
        firstRow = EventOffset();
        Stop();
        return;
    }
    if (name.uri == kTableNs && name.local == "null-date" && m_tables == 0) {
        for (const char** a = attributes; *a; a += 2) {
            if (AttributeName(a[0]).local == "date-value") {
                nullDate = a[1];
            }
        }
    }
    bool table = name.uri == kTableNs && name.local == "table";
    // The start tag's byte range as written, which FrameOf copies and Join compares.
    open.push_back({EventOffset(), EventOffset() + EventLength(), raw, table});
    // The bool adds 1 for a table, and OnEnd takes off the same amount, so m_tables counts the
    // tables open.
    m_tables += table;
}

void ContentHead::OnEnd(const char*) {
    m_tables -= open.back().table;
    open.pop_back();
}

std::optional<Frame> FrameOf(const ContentHead& head, std::string_view all) {
    Frame frame;
    // depth ends on the first table in the stack, or on open.size() when none is open.
    while (frame.depth < head.open.size() && !head.open[frame.depth].table) {
        ++frame.depth;
    }
    if (head.row.empty() || frame.depth == head.open.size()) {
        return std::nullopt;
    }
    for (size_t i = 0; i < frame.depth; ++i) {
        frame.opening += all.substr(head.open[i].begin, head.open[i].end - head.open[i].begin);
    }
    frame.opening += "<" + head.open[frame.depth].name + ">";  // the tail's table goes on the head's last one
    // Closes from the table out to the root; for depth 2 it writes open[2], open[1], then open[0].
    for (size_t i = frame.depth + 1; i-- > 0;) {
        frame.closing += "</" + head.open[i].name + ">";
    }
    return frame;
}

size_t RowStartFrom(std::string_view all, const std::string& row, size_t from) {
    const std::string rowTag = "<" + row;
    size_t cut = all.find(rowTag, from);
    // The character after "<" + row must end the name, so "<table:table-row-group" is skipped when
    // looking for "<table:table-row".
    while (cut != std::string_view::npos && cut + rowTag.size() < all.size() &&
           std::string_view(" \t\r\n>/").find(all[cut + rowTag.size()]) == std::string_view::npos) {
        cut = all.find(rowTag, cut + 1);
    }
    return cut == std::string_view::npos || cut + rowTag.size() >= all.size() ? std::string_view::npos : cut;
}

bool Halves::Join(const ContentHead& head, const Frame& frame, std::string_view all) const {
    // Either half unparsed or late, too many present cells in all, or a stack at the cut that is
    // not depth + 1 deep means no join.
    if (!parsed[0] || !parsed[1] || late[0] || late[1] || present[0] + present[1] > kMaxPresentCells ||
        openAtCut.size() != frame.depth + 1) {
        return false;
    }
    for (size_t i = 0; i < frame.depth; ++i) {
        // Each element enclosing the table must be the very start tag the head recorded.
        if (openAtCut[i].first != head.open[i].begin) {
            return false;
        }
    }
    const auto [tableBegin, tableEnd] = openAtCut[frame.depth];
    // the tail would not know what the table declares
    return all.substr(tableBegin, tableEnd - tableBegin).find("xmlns") == std::string_view::npos;
}

}  // namespace host::ods
