// A scanner of our own for the markup inside a worksheet's sheetData: rows, cells and what a cell
// holds. It reports what expat would report for the same bytes, and only for the well-formed
// markup real writers produce; anything else it declines, and the part is read with expat.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::xlsx {

// A cell written the plain way, as writers write nearly all: a c element with no attributes but r,
// s and t, whose values hold no reference, tab or line break, holding nothing or one v element of
// text without references, and no white space between its tags.
struct PlainCellMarkup {
    std::string_view name;                            // the c element's, expanded as for Start (and null-terminated)
    std::pair<char, std::string_view> attributes[3];  // in the order written
    int attributeCount = 0;
    uint64_t offset = 0;  // of the start tag
    uint64_t length = 0;
    bool hasValue = false;
    std::string_view value;
    uint64_t endOffset = 0;  // of the end tag; the start tag's, with length 0, when written empty
    uint64_t endLength = 0;
};

// The events of a reader of sheet markup, as expat's handlers get them: names expanded
// ("uri\x01local\x01prefix", "uri\x01local" in the default namespace, "local" in none),
// attributes name, value, ..., null, and where each tag's markup lies in the document (an end
// tag's length is 0 for an element written empty).
class SheetEvents {
public:
    virtual ~SheetEvents() = default;
    virtual void Start(const char* name, const char** attributes, uint64_t offset, uint64_t length) = 0;
    virtual void End(const char* name, uint64_t offset, uint64_t length) = 0;
    virtual void Text(std::string_view text) = 0;
    // A namespace declared on the element whose Start comes next (expat's alone: the scanner
    // declines declarations).
    virtual void Namespace(const char* /*prefix*/, const char* /*uri*/) {}
    // A plain cell in one event instead of its Start, Text and End events (the scanner's alone).
    // False when the reader wants those instead; it has then changed nothing.
    virtual bool PlainCell(const PlainCellMarkup& /*cell*/) { return false; }
};

// Prefix -> namespace, as declared on the root and the sheetData start tag (later ones win); ""
// is the default namespace.
using SheetBindings = std::vector<std::pair<std::string, std::string>>;

// Where the end tag of the sheetData element written qualifiedName lies: its first byte and its
// length, searched from from on. None when there is none to find.
std::optional<std::pair<size_t, size_t>> FindEndTag(std::string_view document, size_t from,
                                                    std::string_view qualifiedName);

// Reads document[begin, end), the content of sheetData, reporting it to events. False as soon as
// it meets something it does not read (the events sent so far are then to be thrown away).
bool ScanSheetContent(std::string_view document, size_t begin, size_t end, const SheetBindings& bindings,
                      SheetEvents& events);

}  // namespace host::xlsx
