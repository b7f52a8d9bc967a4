#include "samples/scramble.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using samples::Scramble;
using samples::Unscramble;

// Every character of a stored text is one Latin-1 character in UTF-8: one byte below 0x80, or a
// lead byte 0xC2/0xC3 and one continuation byte.
bool IsLatin1InUtf8(const std::string& stored) {
    for (size_t i = 0; i < stored.size(); ++i) {
        auto byte = static_cast<unsigned char>(stored[i]);
        if (byte < 0x80) {
            continue;
        }
        if ((byte != 0xC2 && byte != 0xC3) || i + 1 == stored.size() ||
            (static_cast<unsigned char>(stored[i + 1]) & 0xC0) != 0x80) {
            return false;
        }
        ++i;
    }
    return true;
}

std::string AllCodesFrom1To255() {
    std::string text;
    for (int code = 1; code <= 255; ++code) {
        text += static_cast<char>(code);
    }
    return text;
}

TEST(Scramble, AddsTheRepeatingKeyToEachByte) {
    // 1 + "quellorn", the ninth byte back at the key's first letter.
    EXPECT_EQ(Scramble(std::string(9, '\x01')), "rvfmmpsor");
    // 'a' + 'q' = 210, stored as the Latin-1 character 210 ("Ò").
    EXPECT_EQ(Scramble("a"), "\xC3\x92");
    EXPECT_EQ(Unscramble("rvfmmpsor"), std::string(9, '\x01'));
}

TEST(Scramble, SumAbove255LosesExactly255AndComesBack) {
    // "é" is the bytes 195 and 169: 195 + 'q' (113) = 308 -> 53 ("5"), 169 + 'u' (117) = 286 -> 31.
    EXPECT_EQ(Scramble("\xC3\xA9"), "5\x1F");
    EXPECT_EQ(Unscramble("5\x1F"), "\xC3\xA9");
    // 255 + 'q' = 368 -> 113, itself a letter.
    EXPECT_EQ(Scramble("\xFF"), "q");
    EXPECT_EQ(Unscramble("q"), "\xFF");
}

TEST(Scramble, RoundTripsExactly) {
    std::string printable;
    for (char c = ' '; c <= '~'; ++c) {
        printable += c;
    }
    const std::string cases[] = {
        "",
        printable,
        AllCodesFrom1To255(),
        "/home/anna/Quorvane/Samples/Cut list in inches.xlsx|/home/anna/Quorvane/Samples/b.xlsx",
        "C:\\Program Files\\Quorvane\\Samples\\Temperatures in Fahrenheit.xlsx",
        "/home/ελένη/Δείγματα/μήκη.xlsx",
        "/home/さくら/サンプル/長さ.xlsx",
    };
    // The default key, a key with bytes above 127 (sums up to 510) and one that is no key at all.
    for (std::string_view key : {std::string_view("quellorn"), std::string_view("\xFF\xC3\xA9k"), std::string_view()}) {
        for (const std::string& text : cases) {
            std::string stored = Scramble(text, key);
            EXPECT_TRUE(IsLatin1InUtf8(stored)) << text;
            EXPECT_EQ(Unscramble(stored, key), text);
        }
    }
    EXPECT_NE(Scramble(printable), printable);
    EXPECT_EQ(Scramble(printable, ""), Scramble(printable)) << "an empty key falls back to the default";
    EXPECT_NE(Scramble(printable, "another"), Scramble(printable));
}

TEST(Scramble, ForeignStoredTextStillGivesOneByteACharacter) {
    // "€" lies beyond Latin-1 and counts as "?" (63): 63 - 'q' + 255 = 205. A stray byte 0xFF is
    // its own code: 255 - 'u' = 138.
    EXPECT_EQ(Unscramble("\xE2\x82\xAC\xFF"), "\xCD\x8A");
}

}  // namespace
