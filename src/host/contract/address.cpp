/*
 * Parses and formats the cell addresses users type. TakeSheet peels off an optional sheet name,
 * and ParseCorner reads each side of the colon, using zero for a part left out. ParseBlockAddress
 * uses which parts are zero to decide between cells, whole columns and whole rows, and stretches
 * the missing side across the whole sheet. FormatBlockAddress writes the sheet name in the quoted
 * form that TakeSheet reads back.
 */
#include "host/contract/address.h"

#include <algorithm>
#include <cctype>

namespace host {

namespace {

struct Corner {
    int32_t row = 0;     // 0: none given (a whole column)
    int32_t column = 0;  // 0: none given (a whole row)
};

// Reads [$]letters[$]digits, with letters as a bijective base-26 number: "AB12" gives column
// 1*26+2 = 28 and row 12. The caps of 4 letters and 8 digits keep the sums far from int64
// overflow; a fifth letter or ninth digit is left over and fails the end check. A '$' after the
// column counts only when letters were read. A written row of 0, as in "A0", is refused.
std::optional<Corner> ParseCorner(std::string_view text) {
    Corner corner;
    size_t i = 0;
    if (i < text.size() && text[i] == '$') {
        ++i;
    }
    int64_t column = 0;
    size_t letters = 0;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) && letters < 4) {
        column = column * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
        ++i;
        ++letters;
    }
    if (i < text.size() && text[i] == '$' && letters > 0) {
        ++i;
    }
    int64_t row = 0;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 8) {
        row = row * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (i != text.size() || (letters == 0 && digits == 0) || column > kMaxColumns || row > kMaxRows ||
        (digits > 0 && row == 0)) {
        return std::nullopt;
    }
    corner.row = static_cast<int32_t>(row);
    corner.column = static_cast<int32_t>(column);
    return corner;
}

// The sheet name in front of '!', unquoting 'It''s'; the rest in text.
std::optional<std::string> TakeSheet(std::string_view& text) {
    // Quoted form: a doubled quote is one quote, and the first lone quote ends the name. That
    // quote must be followed by '!'. Without a closing quote, i stops at the end and the check
    // below fails.
    if (!text.empty() && text.front() == '\'') {
        std::string name;
        size_t i = 1;
        for (; i < text.size(); ++i) {
            if (text[i] == '\'') {
                if (i + 1 < text.size() && text[i + 1] == '\'') {
                    name += '\'';
                    ++i;
                    continue;
                }
                break;
            }
            name += text[i];
        }
        if (i + 1 >= text.size() || text[i] != '\'' || text[i + 1] != '!' || name.empty()) {
            return std::nullopt;
        }
        text.remove_prefix(i + 2);
        return name;
    }
    // Unquoted form: the last '!' splits, so "a!b!C3" names sheet "a!b". Without any '!' the sheet
    // is empty and text is left untouched.
    size_t bang = text.rfind('!');
    if (bang == std::string_view::npos) {
        return std::string();
    }
    std::string name(text.substr(0, bang));
    text.remove_prefix(bang + 1);
    if (name.empty()) {
        return std::nullopt;
    }
    return name;
}

}  // namespace

std::optional<BlockAddress> ParseBlockAddress(std::string_view text) {
    std::optional<std::string> sheet = TakeSheet(text);
    if (!sheet) {
        return std::nullopt;
    }
    size_t colon = text.find(':');
    std::optional<Corner> first = ParseCorner(text.substr(0, colon));
    // Without a colon, substr takes the whole text and both corners are the same. A second colon
    // stays in the last corner and makes it fail.
    std::optional<Corner> last = colon == std::string_view::npos ? first : ParseCorner(text.substr(colon + 1));
    if (!first || !last) {
        return std::nullopt;
    }
    bool wholeColumns = first->row == 0 && last->row == 0 && first->column > 0 && last->column > 0;
    bool wholeRows = first->column == 0 && last->column == 0 && first->row > 0 && last->row > 0;
    bool cells = first->row > 0 && first->column > 0 && last->row > 0 && last->column > 0;
    if (!wholeColumns && !wholeRows && !cells) {
        return std::nullopt;
    }
    if (colon == std::string_view::npos && !cells) {
        return std::nullopt;  // "A" or "5" alone is no address
    }
    Rect rect;
    // A missing side spans the whole sheet, so "C:A" becomes columns 1 to 3 in every row.
    rect.firstRow = wholeColumns ? 1 : std::min(first->row, last->row);
    rect.lastRow = wholeColumns ? kMaxRows : std::max(first->row, last->row);
    rect.firstColumn = wholeRows ? 1 : std::min(first->column, last->column);
    rect.lastColumn = wholeRows ? kMaxColumns : std::max(first->column, last->column);
    return BlockAddress{*sheet, rect};
}

std::string FormatRectAddress(const Rect& rect) {
    std::string first = ColumnLetters(rect.firstColumn) + std::to_string(rect.firstRow);
    if (rect.firstRow == rect.lastRow && rect.firstColumn == rect.lastColumn) {
        return first;
    }
    return first + ":" + ColumnLetters(rect.lastColumn) + std::to_string(rect.lastRow);
}

std::string FormatBlockAddress(const BlockAddress& block) {
    if (block.sheet.empty()) {
        return FormatRectAddress(block.rect);
    }
    // A sheet name is always quoted, with each ' doubled, so any name survives TakeSheet's quoted
    // branch.
    std::string quoted = "'";
    for (char c : block.sheet) {
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    }
    return quoted + "'!" + FormatRectAddress(block.rect);
}

}  // namespace host
