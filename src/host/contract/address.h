// Cell addresses as users write them: "B2", "B2:D40", whole columns "A:C", whole rows "2:5",
// optionally behind a sheet name: "Sheet1!B2:D40", "'My Sheet'!A:A" ('' inside quotes is one ').
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/contract/host.h"

namespace host {

struct BlockAddress {
    std::string sheet;  // empty when none was given
    Rect rect;
};

// None when the text is not an address inside the sheet's limits. Corners may come in any order.
std::optional<BlockAddress> ParseBlockAddress(std::string_view text);

// "B2:D40" or "'My Sheet'!B2:D40"; one cell as "B2".
std::string FormatRectAddress(const Rect& rect);
std::string FormatBlockAddress(const BlockAddress& block);

}  // namespace host
