#include "filelist/name_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filelist/add_folder.h"

namespace {

using namespace filelist;

TEST(HasOddCharacters, ControlCharactersQuestionMarksAndUndecodableBytesOnly) {
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {"Reports 2021", false},
        {"\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac", false},  // Greek
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", false},                              // Japanese
        {"\xe2\x82\xac uro", false},  // the euro sign, code 128 in the old 8-bit code page
        {"\xc2\xa0nbsp", false},      // U+00A0, just past the C1 controls
        {"\xf0\x9f\x93\x81", false},  // outside the basic plane
        {"tab\there", true},
        {"\x1f", true},
        {"del\x7f", true},
        {"\xc2\x80", true},    // U+0080
        {"c1\xc2\x9f", true},  // U+009F
        {"what?", true},
        {"bad\xff", true},
        {"\xc0\xaf", true},      // overlong '/'
        {"\xed\xa0\x80", true},  // a surrogate
        {"\xe6\x97", true},      // cut short
    };
    for (const auto& [name, odd] : cases) {
        EXPECT_EQ(HasOddCharacters(name), odd) << name;
    }
}

TEST(MatchesWildcard, CaseInsensitiveWithTheDotStarRule) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"Book.xlsx", "*.xl*", true},
        {"BOOK.XLSM", "*.xl*", true},
        {"book.xls", "*.xl*", true},
        {"book.xl", "*.xl*", true},
        {"archive.xlsx.bak", "*.xl*", true},  // '*' also runs over dots
        {"book.csv", "*.xl*", false},
        {"xlsx", "*.xl*", false},
        {".xlsx", "*.xl*", true},
        {"README", "*.*", true},  // "*.*" is every file
        {"a.b.c", "*.*", true},
        {"README", "*.txt", false},
        {"notes.TXT", "*.txt", true},
        {"a.txt", "?.txt", true},
        {"ab.txt", "?.txt", false},
        {"\xce\xb1.txt", "?.txt", true},                         // one character of two bytes
        {"\xce\x91\xce\x92.TXT", "\xce\xb1\xce\xb2.txt", true},  // Greek upper and lower case
        {"\xff.xlsx", "*.xlsx", true},                           // undecodable bytes still match
        {"\xff.xlsx", "?.xlsx", true},
        {"data", "data.*", true},
        {"dat", "data.*", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
    }
}

TEST(NameOrderLess, UpperCaseOrderThenBytes) {
    std::vector<std::string> names = {"b.xlsx", "_x.xlsx", "a.xlsx",   "Z.xlsx",   "A.xlsx",
                                      "ab",     "a",       "\xce\xb2", "\xce\x91", "\xff"};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NameOrderLess(a, b); });
    EXPECT_EQ(names, (std::vector<std::string>{"a", "A.xlsx", "a.xlsx", "ab", "b.xlsx", "Z.xlsx", "_x.xlsx", "\xce\x91",
                                               "\xce\xb2", "\xff"}));
}

TEST(CharacterCount, CountsCharactersNotBytes) {
    EXPECT_EQ(CharacterCount(""), 0u);
    EXPECT_EQ(CharacterCount("abc"), 3u);
    EXPECT_EQ(CharacterCount("\xe6\x97\xa5\xe6\x9c\xac"), 2u);
    EXPECT_EQ(CharacterCount("a\xff\xfe"), 3u);
}

}  // namespace
