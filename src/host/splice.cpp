/*
 * Builds the edited text in one pass over the splices, sorted by their start.
 */
#include "host/splice.h"

#include <algorithm>

namespace host {

std::string ApplySplices(std::string_view original, std::vector<Splice> splices) {
    std::stable_sort(splices.begin(), splices.end(),
                     [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
    std::string out;
    size_t grow = 0;
    for (const auto& splice : splices) {
        grow += splice.text.size();
    }
    // The original size plus all inserted text bounds the result, so out does not reallocate.
    out.reserve(original.size() + grow);
    uint64_t position = 0;
    // Example: "abcdef" with {1,3,"X"} and {4,4,"Y"} copies a, X, d, Y, then ef, giving "aXdYef".
    for (const auto& splice : splices) {
        out.append(original.substr(position, splice.begin - position));
        out += splice.text;
        position = std::max(position, splice.end);
    }
    out.append(original.substr(position));
    return out;
}

}  // namespace host
