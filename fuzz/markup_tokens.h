// A markup part read into a flat list of tags and texts that writes out to the same bytes, and the
// ways of finding elements in it, for the structure-aware mutators of the scanner fuzzers.
#pragma once

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz::markup {

using Random = std::mt19937;

struct Attribute {
    std::string before = " ";  // white space before the name
    std::string name;
    std::string equals = "=";
    char quote = '"';
    std::string value;  // as written, references and all
};

struct Token {
    enum class Kind { Text, Start, End, Other };
    Kind kind = Kind::Text;
    std::string name;  // Start and End
    std::vector<Attribute> attributes;
    std::string space;   // before ">" or "/>"
    bool empty = false;  // "/>"
    std::string raw;     // Text and Other, as written
};

using Tokens = std::vector<Token>;

constexpr size_t kNone = static_cast<size_t>(-1);

// Tokens from begin to end (past the last).
struct Span {
    size_t begin = 0;
    size_t end = 0;
};

template <size_t N>
std::string_view Pick(const std::string_view (&pool)[N], Random& random) {
    return pool[random() % N];
}

std::optional<Tokens> Read(std::string_view xml);
std::string Write(const Tokens& tokens);

std::string_view LocalName(std::string_view name);
std::string_view Prefix(std::string_view name);
std::string Qualified(std::string_view prefix, std::string_view local);

bool IsStart(const Tokens& tokens, size_t i);
// The index of the end tag that closes the start tag at i (i itself for an empty element).
size_t Closing(const Tokens& tokens, size_t i);
size_t PickToken(const Tokens& tokens, Span span, Random& random, Token::Kind kind);
size_t PickElement(const Tokens& tokens, Span span, Random& random);
// A place between two tokens inside the span, not inside a tag.
size_t PickGap(Span span, Random& random);
size_t SkipText(const Tokens& tokens, size_t i, size_t end);
// Past the last of the siblings that follow the element at i and share its local name.
size_t AfterSiblings(const Tokens& tokens, size_t i, size_t end);
// The start of an element with the given local name inside the span, or none.
size_t PickNamed(const Tokens& tokens, Span span, std::string_view local, Random& random);
Tokens Slice(const Tokens& tokens, size_t i);  // the element at i, end tag and all
void Insert(Tokens& tokens, size_t at, const Tokens& piece);
void Erase(Tokens& tokens, size_t begin, size_t end);

Token MakeStart(std::string name, std::vector<Attribute> attributes, bool empty);
Token MakeEnd(std::string name);
Token MakeText(std::string raw, Token::Kind kind = Token::Kind::Text);
Attribute MakeAttribute(std::string name, std::string value);

}  // namespace fuzz::markup
