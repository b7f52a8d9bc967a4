// Test-only: the cell values of one sheet of an .xlsx file, enough to read Excel's own answers from
// the corpus books (shared strings, inline strings, numbers, booleans, cached formula results).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace corpus {

struct BookCell {
    enum class Kind { Number, Text, Boolean, Error };
    Kind kind = Kind::Text;
    std::string value;  // the stored text: digits for a number, "1" or "0" for a boolean
};

struct Book {
    bool date1904 = false;
    // row number -> column letters -> cell
    std::map<int, std::map<std::string, BookCell>> rows;
};

// Throws std::runtime_error naming the file when it or the sheet cannot be read.
Book ReadSheet(const std::string& path, std::string_view sheetName);

}  // namespace corpus
