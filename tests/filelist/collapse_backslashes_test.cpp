#include "filelist/collapse_backslashes.h"

#include <gtest/gtest.h>

namespace {

using filelist::CollapseBackslashes;

TEST(CollapseBackslashes, WithBackslashes) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Data\\book.xlsx", "C:\\Data\\book.xlsx"},
        {"C:\\\\book.xlsx", "C:\\book.xlsx"},
        {"\\\\\\server\\share\\a.xlsx", "\\\\server\\share\\a.xlsx"},
        {"\\\\server\\share\\a.xlsx", "\\\\server\\share\\a.xlsx"},
        {"\\", "\\\\"},
        {"\\\\\\\\", "\\\\"},
        {"a\\\\\\b", "a\\\\b"},
        {"a\\\\\\\\b", "a\\\\b"},
        {"", ""},
    };
    for (auto [path, expected] : cases) {
        EXPECT_EQ(CollapseBackslashes(path, '\\'), expected) << path;
    }
}

TEST(CollapseBackslashes, WithSlashesTheRootStaysOneSeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/user/book.xlsx", "/home/user/book.xlsx"},
        {"//book.xlsx", "/book.xlsx"},
        {"/data//book.xlsx", "/data/book.xlsx"},
        {"/data///book.xlsx", "/data//book.xlsx"},
        {"///a", "/a"},
        {"/", "/"},
        {"rel//a", "rel/a"},
        {"C:\\\\x", "C:\\\\x"},
        {"", ""},
    };
    for (auto [path, expected] : cases) {
        EXPECT_EQ(CollapseBackslashes(path, '/'), expected) << path;
    }
}

}  // namespace
