// libFuzzer's mutations for one markup part, shared by the scanner fuzzers. Raw byte changes
// nearly always break the markup, and our scanners hand broken markup to expat, so most mutations
// read the part into tokens (markup_tokens.h), change one thing a writer could have written
// differently (an element, an attribute, a reference, white space, a namespace prefix) and write it
// out again: the result stays well-formed and the scanner reads it itself. Some insert what the
// scanners must decline (comments, CDATA, instructions, inner declarations) and some change raw
// bytes, so that the fallback and the refusals still get their share.
//
// What is a table, a row and a cell, and what their attributes hold, comes from the format's
// vocabulary; a fuzzer defines the two libFuzzer hooks by handing its vocabulary to Mutate and
// CrossOver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "markup_tokens.h"

namespace fuzz::markup {

struct Vocabulary {
    // Local names: the element the scanner reads inside (the first met, or one of them), its rows
    // and its cells.
    std::string_view container;
    std::string_view row;
    std::span<const std::string_view> cells;
    // The namespace of those elements (the usual name first), and prefixes a writer might bind it
    // to ("" the default).
    std::span<const std::string_view> uris;
    std::span<const std::string_view> prefixes;
    // Other names for elements and attributes met inside, as written (prefix and all).
    std::span<const std::string_view> elements;
    std::span<const std::string_view> attributes;
    // A value for an attribute of that name, a text of a cell, a new cell (and its row).
    std::string (*value)(std::string_view name, Random& random);
    std::string (*text)(Random& random);
    Tokens (*cell)(std::string_view prefix, bool row, Random& random);
    // Attributes that give a cell or row its place: dropped when a copy should take the next one.
    std::span<const std::string_view> placing;
};

size_t Mutate(const Vocabulary& vocabulary, uint8_t* data, size_t size, size_t maxSize, unsigned int seed);
size_t CrossOver(const Vocabulary& vocabulary, const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                 uint8_t* out, size_t maxOutSize, unsigned int seed);

// Shared pieces of values: a character or entity reference, and characters that need care.
std::string_view Reference(Random& random);
std::string_view Oddity(Random& random);
// One of those put somewhere into written text.
void Sprinkle(std::string& text, Random& random);
// libFuzzer's byte mutations on one piece of text only; mostly with the bytes that would break the
// markup around it made digits.
void MutateBytes(std::string& bytes, Random& random);

}  // namespace fuzz::markup
