// The head of an XML part that is being inflated (what comes before its cells), read from ever
// more of the part as it arrives, so that its cells can be scanned while the rest comes in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

#include "host/containers/zip/inflating_part.h"
#include "host/containers/zip/xml.h"

namespace host {

// How much of a part's start is inflated before its head is first looked for.
inline constexpr size_t kHeadStep = size_t{64} << 10;

// Parses the part's first kHeadStep bytes with a new Head, then four times as many, and so on,
// until found(head) or the whole part is parsed; markup cut short there is no failure, as more of
// the part tells whether it is broken. Null when the part does not inflate that far.
template <typename Head, typename Found>
std::unique_ptr<Head> HeadAsInflated(InflatingPart& source, const Found& found) {
    const std::string_view all = source.Bytes();
    for (size_t seen = kHeadStep;; seen *= 4) {
        seen = std::min(seen, all.size());
        if (source.WaitFor(seen) < seen) {
            return nullptr;
        }
        auto head = std::make_unique<Head>();
        try {
            head->Parse(all.substr(0, seen));
        } catch (const XmlError&) {
            // cut short, or broken: more of the part tells which
        }
        if (found(*head) || seen == all.size()) {
            return head;
        }
    }
}

}  // namespace host
