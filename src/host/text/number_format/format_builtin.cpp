// The built-in number formats that a workbook refers to by id alone, as an en-US application shows them.
#include <array>
#include <string_view>

#include "host/text/number_format/number_format.h"

namespace host::numfmt {

namespace {

// Ids 0 and 23 to 26 share this one constant, so each of those ids gives the same "General" text.
constexpr std::string_view kGeneral = "General";
// Ids 14, 27 to 31 and 36 share this code, so each of them shows the same short date.
constexpr std::string_view kShortDate = "m/d/yyyy";

// Ids 23 to 36 hold East Asian formats elsewhere; under en-US they fall back to General, the short
// date and the times.
constexpr std::array<std::string_view, 50> kBuiltin = {
    kGeneral,                                                // 0
    "0",                                                     // 1
    "0.00",                                                  // 2
    "#,##0",                                                 // 3
    "#,##0.00",                                              // 4
    "$#,##0_);($#,##0)",                                     // 5
    "$#,##0_);[Red]($#,##0)",                                // 6
    "$#,##0.00_);($#,##0.00)",                               // 7
    "$#,##0.00_);[Red]($#,##0.00)",                          // 8
    "0%",                                                    // 9
    "0.00%",                                                 // 10
    "0.00E+00",                                              // 11
    "# ?/?",                                                 // 12
    "# ?\?/??",                                              // 13
    kShortDate,                                              // 14
    "d-mmm-yy",                                              // 15
    "d-mmm",                                                 // 16
    "mmm-yy",                                                // 17
    "h:mm AM/PM",                                            // 18
    "h:mm:ss AM/PM",                                         // 19
    "h:mm",                                                  // 20
    "h:mm:ss",                                               // 21
    "m/d/yyyy h:mm",                                         // 22
    kGeneral,                                                // 23
    kGeneral,                                                // 24
    kGeneral,                                                // 25
    kGeneral,                                                // 26
    kShortDate,                                              // 27
    kShortDate,                                              // 28
    kShortDate,                                              // 29
    kShortDate,                                              // 30
    kShortDate,                                              // 31
    "h:mm",                                                  // 32
    "h:mm:ss",                                               // 33
    "h:mm AM/PM",                                            // 34
    "h:mm:ss AM/PM",                                         // 35
    kShortDate,                                              // 36
    "#,##0_);(#,##0)",                                       // 37
    "#,##0_);[Red](#,##0)",                                  // 38
    "#,##0.00_);(#,##0.00)",                                 // 39
    "#,##0.00_);[Red](#,##0.00)",                            // 40
    "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",             // 41
    "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)",          // 42
    "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)",     // 43
    "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)",  // 44
    "mm:ss",                                                 // 45
    "[h]:mm:ss",                                             // 46
    "mm:ss.0",                                               // 47
    "##0.0E+0",                                              // 48
    "@",                                                     // 49
};

}  // namespace

// Returns the code for an id from 0 to 49. Any other id, negative or 50 and above, gives an empty
// view instead of reading past the table, so a caller can test empty() to spot an id with no
// built-in code. For example, id 14 gives "m/d/yyyy", while id 50 and id -1 give empty. The view
// points at string literals, so it stays valid for the life of the program.
std::string_view BuiltinFormatCode(int id) {
    // Casting the size to int keeps the comparison signed, and the id >= 0 test runs first, so a
    // negative id never reaches the index.
    return id >= 0 && id < static_cast<int>(kBuiltin.size()) ? kBuiltin[static_cast<size_t>(id)] : std::string_view();
}

}  // namespace host::numfmt
