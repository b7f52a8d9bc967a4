// Scanning a large part while it is inflated, in steps small enough that the scan notices soon
// when the part is whole: what is left then is worth cutting in two and scanning side by side.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

namespace host {

// Calls scan(begin, end) on the part's bytes from begin on, a piece at a time as they come in,
// each about step bytes long and ending where lastCut(begin, end) says (the start of the last
// whole unit within [begin, end), or npos when none starts after begin). Returns where the
// unscanned rest begins once the whole part is there; nothing when the part does not inflate
// that far or a scan returns false. Source is an InflatingPart, or anything that answers as it does.
template <typename Source, typename LastCut, typename Scan>
std::optional<size_t> ScanAsInflated(Source& source, size_t begin, size_t step, const LastCut& lastCut,
                                     const Scan& scan) {
    const size_t size = source.Size();
    for (size_t window = step;; window += step) {
        size_t wanted = std::min(begin + window, size);
        size_t ready = source.WaitFor(wanted);
        if (ready < wanted) {
            return std::nullopt;
        }
        if (ready == size) {
            return begin;
        }
        // Only what was asked for is scanned, though more may be there: a scan that took in
        // everything there would keep the other core idle long after the part is whole.
        size_t cut = lastCut(begin, wanted);
        if (cut != std::string_view::npos && cut > begin) {
            if (!scan(begin, cut)) {
                return std::nullopt;
            }
            begin = cut;
            window = 0;
        }
    }
}

}  // namespace host
