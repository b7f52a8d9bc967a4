// Byte-range edits of a part: everything outside the edited ranges is kept byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct Splice {
    uint64_t begin;  // replaced range [begin, end); begin == end inserts
    uint64_t end;
    std::string text;
};

// Applies edits that do not overlap; insertions at the same place keep their order.
std::string ApplySplices(std::string_view original, std::vector<Splice> splices);

// The markup range of one element: its start tag, and the whole element through its end tag.
struct ElementSpan {
    uint64_t begin = 0;
    uint64_t startTagEnd = 0;
    uint64_t end = 0;
    bool empty() const { return startTagEnd == end; }  // written as <x .../>
};

}  // namespace host
