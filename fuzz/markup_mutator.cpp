#include "markup_mutator.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include <expat.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace fuzz::markup {

namespace {

bool IsCell(const Vocabulary& words, std::string_view local) {
    return std::find(words.cells.begin(), words.cells.end(), local) != words.cells.end();
}

std::string_view PickOf(std::span<const std::string_view> pool, Random& random) {
    return pool.empty() ? std::string_view() : pool[random() % pool.size()];
}

// Where the mutations go: inside one of the containers, all the scanner reads of them, when there
// is one.
Span Content(const Vocabulary& words, const Tokens& tokens, Random& random) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (IsStart(tokens, i) && !tokens[i].empty && LocalName(tokens[i].name) == words.container) {
            starts.push_back(i);
        }
    }
    for (size_t tries = 0; tries < starts.size() && tries < 4; ++tries) {
        size_t i = starts[random() % starts.size()];
        size_t close = Closing(tokens, i);
        if (close != kNone && close > i + 1) {
            return {i + 1, close};
        }
    }
    return {0, tokens.size()};
}

// Where an element of that local name fits among its kind: before or after one of them, or at the
// end of their run, mostly; anywhere now and then. Cells go into a row when there is none yet.
size_t PickPlace(const Vocabulary& words, const Tokens& tokens, Span span, std::string_view local, Random& random) {
    if (random() % 8 == 0) {
        return PickGap(span, random);
    }
    size_t sibling = PickNamed(tokens, span, local, random);
    if (sibling == kNone) {
        size_t row = IsCell(words, local) ? PickNamed(tokens, span, words.row, random) : kNone;
        return row != kNone && !tokens[row].empty ? row + 1 : local == words.row ? span.end : kNone;
    }
    switch (random() % 3) {
        case 0:
            return sibling;
        case 1:
            return Closing(tokens, sibling) + 1;
        default:
            return AfterSiblings(tokens, sibling, span.end);
    }
}

std::string_view PickRowOrCell(const Vocabulary& words, Random& random) {
    return random() % 2 ? words.row : PickOf(words.cells, random);
}

// Drops the attributes that place the elements of the piece, so that each takes the place after
// the one before it.
void Unnumber(const Vocabulary& words, Tokens& piece) {
    for (Token& token : piece) {
        std::erase_if(token.attributes, [&](const Attribute& attribute) {
            return std::find(words.placing.begin(), words.placing.end(), attribute.name) != words.placing.end();
        });
    }
}

size_t Root(const Tokens& tokens) {
    size_t root = 0;
    while (root < tokens.size() && tokens[root].kind != Token::Kind::Start) {
        ++root;
    }
    return root;
}

// The URI the root binds that prefix to, or none.
std::optional<std::string> Bound(const Tokens& tokens, std::string_view prefix) {
    size_t root = Root(tokens);
    if (root == tokens.size()) {
        return std::nullopt;
    }
    std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
    for (const Attribute& attribute : tokens[root].attributes) {
        if (attribute.name == declaration) {
            return attribute.value;
        }
    }
    return std::nullopt;
}

// Another prefix the root binds to the same namespace as this one, or the same prefix.
std::string Synonym(const Tokens& tokens, std::string_view prefix, Random& random) {
    std::optional<std::string> uri = Bound(tokens, prefix);
    size_t root = Root(tokens);
    if (prefix.empty() || !uri || root == tokens.size()) {
        return std::string(prefix);
    }
    std::vector<std::string_view> others;
    for (const Attribute& attribute : tokens[root].attributes) {
        std::string_view name = attribute.name;
        if (name.substr(0, 6) == "xmlns:" && attribute.value == *uri && name.substr(6) != prefix) {
            others.push_back(name.substr(6));
        }
    }
    return std::string(others.empty() ? prefix : others[random() % others.size()]);
}

// The mutations at the level of the markup; each says whether it changed anything.
using Words = const Vocabulary&;

bool DropElement(Words, Tokens& tokens, Span span, Random& random) {
    size_t i = PickElement(tokens, span, random);
    if (i == kNone) {
        return false;
    }
    Erase(tokens, i, Closing(tokens, i) + 1);
    return true;
}

bool CopyElement(Words words, Tokens& tokens, Span span, Random& random) {
    size_t i = PickElement(tokens, span, random);
    if (i == kNone) {
        return false;
    }
    Tokens copy = Slice(tokens, i);
    // A copy after the last of its kind and without its numbers is a new row or cell; one right
    // after itself is mostly a duplicate, which both readers must refuse alike.
    size_t at = Closing(tokens, i) + 1;
    if (random() % 4 != 0) {
        at = AfterSiblings(tokens, i, span.end);
        Unnumber(words, copy);
    }
    Insert(tokens, at, copy);
    return true;
}

bool SwapSiblings(Words, Tokens& tokens, Span span, Random& random) {
    size_t first = PickElement(tokens, span, random);
    if (first == kNone) {
        return false;
    }
    size_t second = SkipText(tokens, Closing(tokens, first) + 1, span.end);
    if (!IsStart(tokens, second) || Closing(tokens, second) >= span.end) {
        return false;
    }
    Tokens moved = Slice(tokens, second);
    Erase(tokens, second, Closing(tokens, second) + 1);
    Insert(tokens, first, moved);
    return true;
}

bool InsertCell(Words words, Tokens& tokens, Span span, Random& random) {
    size_t near = PickToken(tokens, span, random, Token::Kind::Start);
    std::string_view prefix = near == kNone ? std::string_view() : Prefix(tokens[near].name);
    bool row = random() % 3 == 0;
    Tokens cell = words.cell(prefix, row, random);
    size_t at = PickPlace(words, tokens, span, row ? words.row : LocalName(cell.front().name), random);
    if (at == kNone) {
        return false;
    }
    if (random() % 3 != 0) {
        Unnumber(words, cell);
    }
    Insert(tokens, at, cell);
    return true;
}

Attribute* PickAttribute(Tokens& tokens, Span span, Random& random) {
    for (int tries = 0; tries < 4; ++tries) {
        size_t i = PickToken(tokens, span, random, Token::Kind::Start);
        if (i != kNone && !tokens[i].attributes.empty()) {
            return &tokens[i].attributes[random() % tokens[i].attributes.size()];
        }
    }
    return nullptr;
}

bool ChangeValue(Words words, Tokens& tokens, Span span, Random& random) {
    Attribute* attribute = PickAttribute(tokens, span, random);
    if (!attribute) {
        return false;
    }
    switch (random() % 4) {
        case 0:
        case 1:
            Sprinkle(attribute->value, random);
            break;
        case 2:
            MutateBytes(attribute->value, random);
            break;
        default:
            attribute->value = words.value(attribute->name, random);
    }
    return true;
}

bool AddAttribute(Words words, Tokens& tokens, Span span, Random& random) {
    size_t i = PickToken(tokens, span, random, Token::Kind::Start);
    if (i == kNone || words.attributes.empty()) {
        return false;
    }
    std::string name(PickOf(words.attributes, random));
    std::vector<Attribute>& attributes = tokens[i].attributes;
    size_t at = attributes.empty() ? 0 : random() % (attributes.size() + 1);
    attributes.insert(attributes.begin() + static_cast<std::ptrdiff_t>(at),
                      MakeAttribute(name, words.value(name, random)));
    return true;
}

bool DropAttribute(Words, Tokens& tokens, Span span, Random& random) {
    size_t i = PickToken(tokens, span, random, Token::Kind::Start);
    if (i == kNone || tokens[i].attributes.empty()) {
        return false;
    }
    std::vector<Attribute>& attributes = tokens[i].attributes;
    attributes.erase(attributes.begin() + static_cast<std::ptrdiff_t>(random() % attributes.size()));
    return true;
}

// Mostly a new order; now and then one attribute written twice, under the same prefix or another
// bound to the same namespace.
bool ReorderAttributes(Words, Tokens& tokens, Span span, Random& random) {
    size_t i = PickToken(tokens, span, random, Token::Kind::Start);
    if (i == kNone || tokens[i].attributes.empty()) {
        return false;
    }
    std::vector<Attribute>& attributes = tokens[i].attributes;
    if (attributes.size() == 1 || random() % 4 == 0) {
        Attribute twice = attributes[random() % attributes.size()];
        twice.name = Qualified(Synonym(tokens, Prefix(twice.name), random), LocalName(twice.name));
        attributes.push_back(std::move(twice));
    }
    std::shuffle(attributes.begin(), attributes.end(), random);
    return true;
}

// Quotes and the white space XML allows inside tags.
bool Respell(Words, Tokens& tokens, Span span, Random& random) {
    static const std::string_view spaces[] = {" ", "  ", "\t", "\n", "\r\n", "\r", " \n "};
    size_t i = PickToken(tokens, span, random, random() % 3 ? Token::Kind::Start : Token::Kind::End);
    if (i == kNone) {
        return false;
    }
    Token& tag = tokens[i];
    if (tag.attributes.empty() || random() % 3 == 0) {
        tag.space = random() % 4 ? std::string(Pick(spaces, random)) : std::string();
        return true;
    }
    Attribute& attribute = tag.attributes[random() % tag.attributes.size()];
    switch (random() % 3) {
        case 0:
            attribute.quote = attribute.quote == '"' ? '\'' : '"';
            break;
        case 1:
            attribute.before = Pick(spaces, random);
            break;
        default:
            attribute.equals = std::string(random() % 2 ? Pick(spaces, random) : "") + "=" +
                               std::string(random() % 2 ? Pick(spaces, random) : "");
    }
    return true;
}

bool ChangeText(Words words, Tokens& tokens, Span span, Random& random) {
    size_t i = PickToken(tokens, span, random, Token::Kind::Text);
    if (i == kNone) {
        // No text yet: put some between two tags.
        Insert(tokens, PickGap(span, random), {MakeText(words.text(random))});
        return true;
    }
    std::string& text = tokens[i].raw;
    switch (random() % 4) {
        case 0:
            text = words.text(random);
            break;
        case 1:
            MutateBytes(text, random);
            break;
        default:
            Sprinkle(text, random);
    }
    return true;
}

// White space between rows or cells, where it means nothing.
bool AddSpace(Words words, Tokens& tokens, Span span, Random& random) {
    static const std::string_view spaces[] = {" ", "\n", "\r\n", "\t", "\n  ", "\r"};
    size_t at = PickPlace(words, tokens, span, PickRowOrCell(words, random), random);
    if (at == kNone) {
        return false;
    }
    Insert(tokens, at, {MakeText(std::string(Pick(spaces, random)))});
    return true;
}

// <c ...></c> and <c .../>, one written as the other.
bool ToggleEmpty(Words, Tokens& tokens, Span span, Random& random) {
    size_t i = PickToken(tokens, span, random, Token::Kind::Start);
    if (i == kNone) {
        return false;
    }
    if (tokens[i].empty) {
        tokens[i].empty = false;
        Insert(tokens, i + 1, {MakeEnd(tokens[i].name)});
        return true;
    }
    size_t close = Closing(tokens, i);
    if (close == kNone || (close != i + 1 && random() % 4 != 0)) {
        return false;
    }
    // Mostly an element without content; now and then one with it, its content dropped.
    tokens[i].empty = true;
    Erase(tokens, i + 1, close + 1);
    return true;
}

// Another element name (and its end tag's), or another prefix for it.
bool Rename(Words words, Tokens& tokens, Span span, Random& random) {
    static const std::string_view prefixes[] = {"", "x", "unbound", "xml"};
    size_t i = PickElement(tokens, span, random);
    if (i == kNone) {
        return false;
    }
    std::string name = tokens[i].name;
    if (random() % 8 == 0) {
        std::string_view prefix = random() % 2 ? Pick(prefixes, random) : PickOf(words.prefixes, random);
        name = Qualified(prefix, LocalName(name));
    } else if (!words.elements.empty()) {
        name = Qualified(Prefix(name), PickOf(words.elements, random));
    }
    tokens[i].name = name;
    tokens[Closing(tokens, i)].name = name;
    return true;
}

void SetPrefix(std::string& name, std::string_view prefix) {
    name = Qualified(prefix, LocalName(name));
}

// Binds a prefix (or the default namespace) on the root and writes the container's elements, and
// their attributes of that namespace, with it; now and then only some of them, as long as the old
// binding stays.
bool Rebind(Words words, Tokens& tokens, Span span, Random& random) {
    static const std::string_view others[] = {"urn:other", ""};
    size_t root = Root(tokens);
    if (root == tokens.size()) {
        return false;
    }
    std::string old(span.begin > 0 ? Prefix(tokens[span.begin - 1].name) : Prefix(tokens[root].name));
    std::string prefix(PickOf(words.prefixes, random));
    std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    std::string_view uri = random() % 8 ? PickOf(words.uris, random) : Pick(others, random);
    auto& attributes = tokens[root].attributes;
    auto bound = std::find_if(attributes.begin(), attributes.end(),
                              [&](const Attribute& attribute) { return attribute.name == declaration; });
    if (bound != attributes.end()) {
        bound->value = uri;
    } else {
        attributes.push_back(MakeAttribute(declaration, std::string(uri)));
    }
    if (random() % 4 == 0) {
        return true;
    }
    bool some = random() % 4 == 0;
    for (size_t i = span.begin > 0 ? span.begin - 1 : 0; i < span.end && i < tokens.size(); ++i) {
        Token& tag = tokens[i];
        if (tag.kind != Token::Kind::Start) {
            continue;
        }
        size_t close = Prefix(tag.name) == old && (!some || random() % 2) ? Closing(tokens, i) : kNone;
        if (close != kNone) {
            SetPrefix(tokens[close].name, prefix);  // its end tag goes with it
            SetPrefix(tag.name, prefix);
        }
        for (Attribute& attribute : tag.attributes) {
            if (!old.empty() && !prefix.empty() && Prefix(attribute.name) == old && (!some || random() % 2)) {
                SetPrefix(attribute.name, prefix);
            }
        }
    }
    return true;
}

// What the scanners leave to expat: comments, CDATA, instructions, a declaration below the root.
bool InsertDeclined(Words words, Tokens& tokens, Span span, Random& random) {
    static const std::string_view others[] = {"<!-- note -->", "<![CDATA[1]]>", "<![CDATA[<x>&amp;]]>",
                                              "<?pi x?>",      "<!---->",       "<?xml-stylesheet href='a'?>"};
    if (random() % 3 == 0) {
        size_t i = PickToken(tokens, span, random, Token::Kind::Start);
        if (i == kNone) {
            return false;
        }
        std::string prefix(random() % 2 ? "y" : PickOf(words.prefixes, random));
        tokens[i].attributes.push_back(
            MakeAttribute(prefix.empty() ? "xmlns" : "xmlns:" + prefix, std::string(words.uris.front())));
        return true;
    }
    Insert(tokens, PickGap(span, random), {MakeText(std::string(Pick(others, random)), Token::Kind::Other)});
    return true;
}

bool MutateTokens(Words words, Tokens& tokens, Random& random) {
    using Mutation = bool (*)(Words, Tokens&, Span, Random&);
    // Weighted by how often each is listed.
    static const Mutation mutations[] = {DropElement,   CopyElement,       CopyElement, SwapSiblings, InsertCell,
                                         InsertCell,    ChangeValue,       ChangeValue, ChangeValue,  AddAttribute,
                                         DropAttribute, ReorderAttributes, Respell,     ChangeText,   ChangeText,
                                         ChangeText,    AddSpace,          ToggleEmpty, Rename,       Rebind,
                                         InsertDeclined};
    Span span = Content(words, tokens, random);
    if (span.begin >= span.end) {
        return false;
    }
    for (int tries = 0; tries < 8; ++tries) {
        if (mutations[random() % std::size(mutations)](words, tokens, span, random)) {
            return true;
        }
    }
    return false;
}

bool WellFormed(std::string_view xml) {
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    bool whole = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return whole;
}

// Well-formed inputs seen lately. A broken input begets broken ones, and the fuzzer keeps many of
// them for the new paths they take through expat's refusals; most mutations of a broken input
// start from one of these instead, so that the scanner keeps getting its share.
class Recent {
public:
    void Add(std::string_view xml) {
        if (m_inputs.size() < kSize) {
            m_inputs.emplace_back(xml);
        } else {
            m_inputs[m_next++ % kSize] = xml;
        }
    }
    const std::string* Pick(Random& random) const {
        return m_inputs.empty() ? nullptr : &m_inputs[random() % m_inputs.size()];
    }

private:
    static constexpr size_t kSize = 64;
    std::vector<std::string> m_inputs;
    size_t m_next = 0;
};

size_t Emit(const std::string& bytes, uint8_t* data, size_t maxSize) {
    if (bytes.empty() || bytes.size() > maxSize) {
        return 0;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    return bytes.size();
}

}  // namespace

size_t Mutate(const Vocabulary& words, uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    Random random(seed);
    static Recent recent;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (WellFormed(input)) {
        recent.Add(input);
    } else if (const std::string* other = random() % 4 ? recent.Pick(random) : nullptr) {
        input = *other;
    }
    std::optional<Tokens> tokens;
    if (random() % 8 != 0) {
        tokens = Read(input);
    }
    if (!tokens || !MutateTokens(words, *tokens, random)) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    // Now and then a second change on top of the first.
    if (random() % 4 == 0) {
        MutateTokens(words, *tokens, random);
    }
    size_t written = Emit(Write(*tokens), data, maxSize);
    return written ? written : LLVMFuzzerMutate(data, size, maxSize);
}

// One element of the second input's container put into the first's.
size_t CrossOver(const Vocabulary& words, const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                 uint8_t* out, size_t maxOutSize, unsigned int seed) {
    Random random(seed);
    // Reading two inputs costs more than most mutations: libFuzzer asks for one of those instead
    // when this declines.
    if (random() % 2) {
        return 0;
    }
    std::optional<Tokens> first = Read(std::string_view(reinterpret_cast<const char*>(data1), size1));
    std::optional<Tokens> second = Read(std::string_view(reinterpret_cast<const char*>(data2), size2));
    if (!first || !second || first->empty() || second->empty()) {
        return 0;
    }
    Span from = Content(words, *second, random);
    Span to = Content(words, *first, random);
    size_t i = from.begin < from.end ? PickElement(*second, from, random) : kNone;
    if (i == kNone || to.begin >= to.end) {
        return 0;
    }
    size_t at = PickPlace(words, *first, to, LocalName((*second)[i].name), random);
    if (at == kNone) {
        return 0;
    }
    Tokens piece = Slice(*second, i);
    if (random() % 4 != 0) {
        Unnumber(words, piece);
    }
    // Each tag of the piece in the namespace its new place's container is in.
    if (to.begin > 0) {
        std::string_view prefix = Prefix((*first)[to.begin - 1].name);
        for (Token& token : piece) {
            if (token.kind == Token::Kind::Start || token.kind == Token::Kind::End) {
                SetPrefix(token.name, prefix);
            }
        }
    }
    Insert(*first, at, piece);
    return Emit(Write(*first), out, maxOutSize);
}

}  // namespace fuzz::markup
