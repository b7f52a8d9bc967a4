// libFuzzer's mutations for worksheet parts. Raw byte changes nearly always break the markup, and
// the sheet scanner hands broken markup to expat, so most mutations here read the part into a flat
// list of tags and texts, change one thing a writer could have written differently (a cell or row,
// an attribute, a reference, white space, a namespace prefix) and write it out again: the result
// stays well-formed and the scanner reads it itself. Some insert what the scanner must decline
// (comments, CDATA, instructions, inner declarations) and some change raw bytes, so that the
// fallback and the refusals still get their share.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <expat.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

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
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

template <size_t N>
std::string_view Pick(const std::string_view (&pool)[N], Random& random) {
    return pool[random() % N];
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reading: lenient about names, strict about the shape of tags, so that writing the list out
// again gives back the same bytes.
size_t SkipSpace(std::string_view xml, size_t p) {
    while (p < xml.size() && IsSpace(xml[p])) {
        ++p;
    }
    return p;
}

size_t NameEnd(std::string_view xml, size_t p) {
    while (p < xml.size() && !IsSpace(xml[p]) && std::string_view("/>=<\"'").find(xml[p]) == std::string_view::npos) {
        ++p;
    }
    return p;
}

bool ReadAttribute(std::string_view xml, size_t& p, size_t spaceBegin, Token& tag) {
    Attribute attribute;
    attribute.before = std::string(xml.substr(spaceBegin, p - spaceBegin));
    size_t end = NameEnd(xml, p);
    if (end == p) {
        return false;
    }
    attribute.name = std::string(xml.substr(p, end - p));
    size_t equalsBegin = end;
    p = SkipSpace(xml, end);
    if (p >= xml.size() || xml[p] != '=') {
        return false;
    }
    p = SkipSpace(xml, p + 1);
    if (p >= xml.size() || (xml[p] != '"' && xml[p] != '\'')) {
        return false;
    }
    attribute.equals = std::string(xml.substr(equalsBegin, p - equalsBegin));
    attribute.quote = xml[p];
    size_t close = xml.find(attribute.quote, p + 1);
    if (close == std::string_view::npos) {
        return false;
    }
    attribute.value = std::string(xml.substr(p + 1, close - p - 1));
    p = close + 1;
    tag.attributes.push_back(std::move(attribute));
    return true;
}

bool ReadTag(std::string_view xml, size_t& p, Token& tag) {
    bool end = xml[p + 1] == '/';
    size_t nameBegin = p + (end ? 2 : 1);
    p = NameEnd(xml, nameBegin);
    if (p == nameBegin) {
        return false;
    }
    tag.kind = end ? Token::Kind::End : Token::Kind::Start;
    tag.name = std::string(xml.substr(nameBegin, p - nameBegin));
    while (true) {
        size_t spaceBegin = p;
        p = SkipSpace(xml, p);
        if (p >= xml.size()) {
            return false;
        }
        if (xml[p] == '>' || (!end && xml.substr(p, 2) == "/>")) {
            tag.space = std::string(xml.substr(spaceBegin, p - spaceBegin));
            tag.empty = xml[p] == '/';
            p += tag.empty ? 2 : 1;
            return true;
        }
        if (end || p == spaceBegin || !ReadAttribute(xml, p, spaceBegin, tag)) {
            return false;
        }
    }
}

// Comments, CDATA sections, instructions and declarations, kept as written.
bool ReadOther(std::string_view xml, size_t& p, Token& other) {
    std::string_view close = xml.substr(p, 4) == "<!--"        ? "-->"
                             : xml.substr(p, 9) == "<![CDATA[" ? "]]>"
                             : xml[p + 1] == '?'               ? "?>"
                                                               : ">";
    size_t end = xml.find(close, p + 2);
    if (end == std::string_view::npos) {
        return false;
    }
    end += close.size();
    other.kind = Token::Kind::Other;
    other.raw = std::string(xml.substr(p, end - p));
    p = end;
    return true;
}

std::optional<Tokens> Read(std::string_view xml) {
    Tokens tokens;
    tokens.reserve(xml.size() / 16);
    size_t p = 0;
    while (p < xml.size()) {
        Token token;
        if (xml[p] != '<') {
            size_t end = std::min(xml.find('<', p), xml.size());
            token.raw = std::string(xml.substr(p, end - p));
            p = end;
        } else if (p + 1 >= xml.size()) {
            return std::nullopt;
        } else if (xml[p + 1] == '!' || xml[p + 1] == '?' ? !ReadOther(xml, p, token) : !ReadTag(xml, p, token)) {
            return std::nullopt;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

std::string Write(const Tokens& tokens) {
    std::string out;
    for (const Token& token : tokens) {
        if (token.kind == Token::Kind::Text || token.kind == Token::Kind::Other) {
            out += token.raw;
            continue;
        }
        out += token.kind == Token::Kind::End ? "</" : "<";
        out += token.name;
        for (const Attribute& attribute : token.attributes) {
            ((out += attribute.before) += attribute.name) += attribute.equals;
            ((out += attribute.quote) += attribute.value) += attribute.quote;
        }
        out += token.space;
        out += token.empty ? "/>" : ">";
    }
    return out;
}

// Finding elements.
std::string_view LocalName(std::string_view name) {
    size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view Prefix(std::string_view name) {
    size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

bool IsStart(const Tokens& tokens, size_t i) {
    return i < tokens.size() && tokens[i].kind == Token::Kind::Start;
}

// The index of the end tag that closes the start tag at i (i itself for an empty element).
size_t Closing(const Tokens& tokens, size_t i) {
    if (tokens[i].empty) {
        return i;
    }
    size_t depth = 0;
    for (size_t k = i; k < tokens.size(); ++k) {
        if (tokens[k].kind == Token::Kind::Start && !tokens[k].empty) {
            ++depth;
        } else if (tokens[k].kind == Token::Kind::End && --depth == 0) {
            return k;
        }
    }
    return kNone;
}

// Where the mutations go: inside sheetData, which is all the scanner reads, when there is one.
struct Span {
    size_t begin = 0;
    size_t end = 0;  // past the last
};

Span Content(const Tokens& tokens) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (IsStart(tokens, i) && LocalName(tokens[i].name) == "sheetData" && !tokens[i].empty) {
            size_t close = Closing(tokens, i);
            if (close != kNone && close > i + 1) {
                return {i + 1, close};
            }
        }
    }
    return {0, tokens.size()};
}

size_t PickToken(const Tokens& tokens, Span span, Random& random, Token::Kind kind) {
    for (int tries = 0; tries < 16; ++tries) {
        size_t i = span.begin + random() % (span.end - span.begin);
        if (tokens[i].kind == kind) {
            return i;
        }
    }
    return kNone;
}

size_t PickElement(const Tokens& tokens, Span span, Random& random) {
    size_t i = PickToken(tokens, span, random, Token::Kind::Start);
    return i != kNone && Closing(tokens, i) < span.end ? i : kNone;
}

// A place between two tokens inside the span, not inside a tag.
size_t PickGap(Span span, Random& random) {
    return span.begin + random() % (span.end - span.begin + 1);
}

size_t SkipText(const Tokens& tokens, size_t i, size_t end) {
    while (i < end && tokens[i].kind == Token::Kind::Text) {
        ++i;
    }
    return i;
}

// Past the last of the siblings that follow the element at i and share its local name: where a
// row or cell without an r attribute still gets a place of its own.
size_t AfterSiblings(const Tokens& tokens, size_t i, size_t end) {
    std::string_view local = LocalName(tokens[i].name);
    size_t next = Closing(tokens, i) + 1;
    for (size_t k = SkipText(tokens, next, end); IsStart(tokens, k) && LocalName(tokens[k].name) == local;
         k = SkipText(tokens, next, end)) {
        size_t close = Closing(tokens, k);
        if (close >= end) {
            break;
        }
        next = close + 1;
    }
    return next;
}

// The start of an element with the given local name inside the span, or none.
size_t PickNamed(const Tokens& tokens, Span span, std::string_view local, Random& random) {
    for (int tries = 0; tries < 32; ++tries) {
        size_t i = PickElement(tokens, span, random);
        if (i != kNone && LocalName(tokens[i].name) == local) {
            return i;
        }
    }
    return kNone;
}

// Where an element of that local name fits among its kind: before or after one of them, or at the
// end of their run, mostly; anywhere now and then. Cells go into a row when there is none yet.
size_t PickPlace(const Tokens& tokens, Span span, std::string_view local, Random& random) {
    if (random() % 8 == 0) {
        return PickGap(span, random);
    }
    size_t sibling = PickNamed(tokens, span, local, random);
    if (sibling == kNone) {
        size_t row = local == "c" ? PickNamed(tokens, span, "row", random) : kNone;
        return row != kNone && !tokens[row].empty ? row + 1 : local == "row" ? span.end : kNone;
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

// Drops the r attributes of the elements from begin to end, so that each takes the place after
// the one before it.
void Unnumber(Tokens& tokens, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
        std::vector<Attribute>& attributes = tokens[i].attributes;
        std::erase_if(attributes, [](const Attribute& attribute) { return attribute.name == "r"; });
    }
}

void Insert(Tokens& tokens, size_t at, const Tokens& piece) {
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
}

// Values a writer could have put there, and some it should not have.
std::string CellRef(Random& random) {
    static const std::string_view odd[] = {"A0", "XFD1048576", "XFE1", "a1",       "$A$1",  "A01", " A1",        "A1 ",
                                           "1",  "",           "A",    "A1048577", "AAAA1", "A-1", "A4294967297"};
    if (random() % 4 == 0) {
        return std::string(Pick(odd, random));
    }
    std::string ref(1, static_cast<char>('A' + random() % 26));
    if (random() % 4 == 0) {
        ref += static_cast<char>('A' + random() % 26);
    }
    return ref + std::to_string(1 + random() % (random() % 4 ? 1048576 : 12));
}

std::string AttributeValue(std::string_view name, Random& random) {
    static const std::string_view rows[] = {"1",  "2",  "3",  "7",  "0",          "1048576", "1048577",
                                            "-1", "01", " 3", "3 ", "4294967297", "1e1",     ""};
    static const std::string_view styles[] = {"0",  "1",  "3",  "5", "59999", "60000", "100000",
                                              "-1", "01", " 2", "x", "7",     ""};
    static const std::string_view types[] = {"s", "n", "str", "inlineStr", "b", "e", "d", "S", "", "x", "s "};
    static const std::string_view other[] = {"1",    "0",        "true",   "false", "1:3", "A1:B2", "B2:B3",
                                             "0.25", "preserve", "shared", "array", "x",   "",      "2"};
    std::string_view local = LocalName(name);
    if (local == "r") {
        return random() % 3 == 0 ? std::string(Pick(rows, random)) : CellRef(random);
    }
    if (local == "s" || local == "si") {
        return std::string(Pick(styles, random));
    }
    if (local == "t") {
        return std::string(Pick(types, random));
    }
    if (local == "ref") {
        return CellRef(random) + ":" + CellRef(random);
    }
    return std::string(Pick(other, random));
}

std::string_view Reference(Random& random) {
    static const std::string_view references[] = {
        "&amp;",     "&lt;",     "&gt;",       "&quot;",     "&apos;",       "&#65;",         "&#x41;",
        "&#X41;",    "&#xa;",    "&#xA;",      "&#9;",       "&#10;",        "&#13;",         "&#32;",
        "&#0;",      "&#xD800;", "&#x10FFFF;", "&#x110000;", "&#1114111;",   "&#65",          "&nbsp;",
        "&#x263A;",  "&#xFFFE;", "&#;",        "&#x;",       "&#x00000041;", "&#x000000041;", "&#xfffd;",
        "&#128512;", "&#xdFfF;", "&AMP;",      "&#0000065;", "&#x1F600;"};
    return Pick(references, random);
}

// Characters that need care, mostly ones a document may hold.
std::string_view Oddity(Random& random) {
    static const std::string_view allowed[] = {
        "\r\n", "\r", "\t", "\n", " ",    "\xC3\xA9",    "\xE3\x81\xB5", "\xF0\x9F\x98\x80",
        ">",    "]]", "\"", "'",  "\x7F", "\xEF\xBF\xBD"};
    static const std::string_view refused[] = {"\xC0\x80", "\xED\xA0\x80",     "\xEF\xBF\xBE", "\x01",
                                               "]]>",      "\xF4\x90\x80\x80", "\xC3"};
    return random() % 4 ? Pick(allowed, random) : Pick(refused, random);
}

std::string CellText(Random& random) {
    static const std::string_view texts[] = {
        "0",    "1",         "-0",   "1.5",  "1e308", "1e309", "-1E-300",
        "0x10", " 7 ",       "#N/A", "TRUE", "7",     "",      "4294967296",
        "NaN",  "inf",       "3.",   ".5",   "+1",    "12",    "2024-01-31T12:00:00",
        "A1*2", "SUM(A1:A3)"};
    return std::string(Pick(texts, random));
}

// A value that fits the cell type, mostly.
std::string ValueFor(std::string_view type, Random& random) {
    static const std::string_view numbers[] = {"0",  "1",  "-0", "1.5", "1e308",      "-1E-300", "7",
                                               "12", "3.", ".5", "+1",  "4294967296", "2.5E+3",  " 7 "};
    if (random() % 6 == 0 || type == "str" || type == "inlineStr") {
        return CellText(random);
    }
    if (type == "s" || type == "b") {
        return std::to_string(random() % (type == "b" ? 2 : 8));
    }
    if (type == "e") {
        return "#N/A";
    }
    return type == "d" ? "2024-01-31T12:00:00" : std::string(Pick(numbers, random));
}

// A reference or an odd character put somewhere into written text.
void Sprinkle(std::string& text, Random& random) {
    size_t at = text.empty() ? 0 : random() % (text.size() + 1);
    text.insert(at, random() % 2 ? Reference(random) : Oddity(random));
}

// libFuzzer's byte mutations on one piece of text only; mostly with the bytes that would break
// the markup around it made digits.
void MutateBytes(std::string& bytes, Random& random) {
    size_t used = bytes.size();
    bytes.resize(used + 16 + used / 4);
    if (used == 0) {
        bytes[0] = static_cast<char>('0' + random() % 10);
        used = 1;
    }
    bytes.resize(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(bytes.data()), used, bytes.size()));
    if (random() % 4 != 0) {
        for (char& c : bytes) {
            auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte >= 0x80 || c == '<' || c == '&' || c == '"' || c == '\'') {
                c = static_cast<char>('0' + byte % 10);
            }
        }
    }
}

Token MakeStart(std::string name, std::vector<Attribute> attributes, bool empty) {
    Token token;
    token.kind = Token::Kind::Start;
    token.name = std::move(name);
    token.attributes = std::move(attributes);
    token.empty = empty;
    return token;
}

Token MakeEnd(std::string name) {
    Token token;
    token.kind = Token::Kind::End;
    token.name = std::move(name);
    return token;
}

Token MakeText(std::string raw, Token::Kind kind = Token::Kind::Text) {
    Token token;
    token.kind = kind;
    token.raw = std::move(raw);
    return token;
}

Attribute MakeAttribute(std::string name, std::string value) {
    Attribute attribute;
    attribute.name = std::move(name);
    attribute.value = std::move(value);
    return attribute;
}

// A new cell, or a row of one, prefixed as the elements around it are.
Tokens MakeCell(std::string_view prefix, bool row, Random& random) {
    auto qualified = [&](std::string_view local) {
        return (prefix.empty() ? "" : std::string(prefix) + ":") + std::string(local);
    };
    static const std::string_view types[] = {"", "s", "n", "str", "b", "e", "inlineStr", "d"};
    std::vector<Attribute> attributes;
    if (random() % 4 != 0) {
        attributes.push_back(MakeAttribute("r", CellRef(random)));
    }
    if (random() % 2) {
        attributes.push_back(MakeAttribute("s", AttributeValue("s", random)));
    }
    std::string_view type = Pick(types, random);
    if (!type.empty()) {
        attributes.push_back(MakeAttribute("t", std::string(type)));
    }
    Tokens cell;
    bool empty = random() % 6 == 0;
    cell.push_back(MakeStart(qualified("c"), std::move(attributes), empty));
    if (!empty) {
        bool inlineText = type == "inlineStr";
        if (random() % 5 == 0) {
            cell.push_back(MakeStart(qualified("f"), {}, false));
            cell.push_back(MakeText(CellText(random)));
            cell.push_back(MakeEnd(qualified("f")));
        }
        if (inlineText) {
            cell.push_back(MakeStart(qualified("is"), {}, false));
            cell.push_back(MakeStart(qualified("t"), {}, false));
        } else {
            cell.push_back(MakeStart(qualified("v"), {}, false));
        }
        cell.push_back(MakeText(ValueFor(type, random)));
        if (inlineText) {
            cell.push_back(MakeEnd(qualified("t")));
            cell.push_back(MakeEnd(qualified("is")));
        } else {
            cell.push_back(MakeEnd(qualified("v")));
        }
        cell.push_back(MakeEnd(qualified("c")));
    }
    if (row) {
        std::vector<Attribute> rowAttributes;
        if (random() % 3 != 0) {
            rowAttributes.push_back(MakeAttribute("r", AttributeValue("r", random) + (random() % 2 ? "" : "0")));
        }
        cell.insert(cell.begin(), MakeStart(qualified("row"), std::move(rowAttributes), false));
        cell.push_back(MakeEnd(qualified("row")));
    }
    return cell;
}

// The mutations at the level of the markup; each says whether it changed anything.
bool DropElement(Tokens& tokens, Span span, Random& random) {
    size_t i = PickElement(tokens, span, random);
    if (i == kNone) {
        return false;
    }
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i),
                 tokens.begin() + static_cast<std::ptrdiff_t>(Closing(tokens, i) + 1));
    return true;
}

bool CopyElement(Tokens& tokens, Span span, Random& random) {
    size_t i = PickElement(tokens, span, random);
    if (i == kNone) {
        return false;
    }
    Tokens copy(tokens.begin() + static_cast<std::ptrdiff_t>(i),
                tokens.begin() + static_cast<std::ptrdiff_t>(Closing(tokens, i) + 1));
    // A copy after the last of its kind and without its numbers is a new row or cell; one right
    // after itself is mostly a duplicate, which both readers must refuse alike.
    size_t at = Closing(tokens, i) + 1;
    if (random() % 4 != 0) {
        at = AfterSiblings(tokens, i, span.end);
        Unnumber(copy, 0, copy.size());
    }
    Insert(tokens, at, copy);
    return true;
}

bool SwapSiblings(Tokens& tokens, Span span, Random& random) {
    size_t first = PickElement(tokens, span, random);
    if (first == kNone) {
        return false;
    }
    size_t second = Closing(tokens, first) + 1;
    while (second < span.end && tokens[second].kind == Token::Kind::Text) {
        ++second;
    }
    if (!IsStart(tokens, second) || Closing(tokens, second) >= span.end) {
        return false;
    }
    Tokens moved(tokens.begin() + static_cast<std::ptrdiff_t>(second),
                 tokens.begin() + static_cast<std::ptrdiff_t>(Closing(tokens, second) + 1));
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(second),
                 tokens.begin() + static_cast<std::ptrdiff_t>(Closing(tokens, second) + 1));
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(first), moved.begin(), moved.end());
    return true;
}

bool InsertCell(Tokens& tokens, Span span, Random& random) {
    size_t near = PickToken(tokens, span, random, Token::Kind::Start);
    std::string_view prefix = near == kNone ? std::string_view() : Prefix(tokens[near].name);
    bool row = random() % 3 == 0;
    Tokens cell = MakeCell(prefix, row, random);
    size_t at = PickPlace(tokens, span, row ? "row" : "c", random);
    if (at == kNone) {
        return false;
    }
    if (random() % 3 != 0) {
        Unnumber(cell, 0, cell.size());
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

bool ChangeValue(Tokens& tokens, Span span, Random& random) {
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
            attribute->value = AttributeValue(attribute->name, random);
    }
    return true;
}

bool AddAttribute(Tokens& tokens, Span span, Random& random) {
    static const std::string_view names[] = {"r",
                                             "s",
                                             "t",
                                             "spans",
                                             "ht",
                                             "customFormat",
                                             "customHeight",
                                             "ph",
                                             "cm",
                                             "vm",
                                             "x14ac:dyDescent",
                                             "xml:space",
                                             "si",
                                             "ref",
                                             "ca",
                                             "hidden",
                                             "outlineLevel",
                                             "xml:lang",
                                             "unbound:x",
                                             "r:id"};
    size_t i = PickToken(tokens, span, random, Token::Kind::Start);
    if (i == kNone) {
        return false;
    }
    std::string name(Pick(names, random));
    std::vector<Attribute>& attributes = tokens[i].attributes;
    size_t at = attributes.empty() ? 0 : random() % (attributes.size() + 1);
    attributes.insert(attributes.begin() + static_cast<std::ptrdiff_t>(at),
                      MakeAttribute(name, AttributeValue(name, random)));
    return true;
}

bool DropAttribute(Tokens& tokens, Span span, Random& random) {
    size_t i = PickToken(tokens, span, random, Token::Kind::Start);
    if (i == kNone || tokens[i].attributes.empty()) {
        return false;
    }
    std::vector<Attribute>& attributes = tokens[i].attributes;
    attributes.erase(attributes.begin() + static_cast<std::ptrdiff_t>(random() % attributes.size()));
    return true;
}

bool ReorderAttributes(Tokens& tokens, Span span, Random& random) {
    size_t i = PickToken(tokens, span, random, Token::Kind::Start);
    if (i == kNone || tokens[i].attributes.size() < 2) {
        return false;
    }
    std::vector<Attribute>& attributes = tokens[i].attributes;
    if (random() % 4 == 0) {
        attributes.push_back(attributes[random() % attributes.size()]);  // written twice
    }
    std::shuffle(attributes.begin(), attributes.end(), random);
    return true;
}

// Quotes and the white space XML allows inside tags.
bool Respell(Tokens& tokens, Span span, Random& random) {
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

bool ChangeText(Tokens& tokens, Span span, Random& random) {
    size_t i = PickToken(tokens, span, random, Token::Kind::Text);
    if (i == kNone) {
        // No text yet: put some between two tags.
        size_t at = PickGap(span, random);
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), MakeText(CellText(random)));
        return true;
    }
    std::string& text = tokens[i].raw;
    switch (random() % 4) {
        case 0:
            text = CellText(random);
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
bool AddSpace(Tokens& tokens, Span span, Random& random) {
    static const std::string_view spaces[] = {" ", "\n", "\r\n", "\t", "\n  ", "\r"};
    size_t at = PickPlace(tokens, span, random() % 2 ? "row" : "c", random);
    if (at == kNone) {
        return false;
    }
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), MakeText(std::string(Pick(spaces, random))));
    return true;
}

// <c ...></c> and <c .../>, one written as the other.
bool ToggleEmpty(Tokens& tokens, Span span, Random& random) {
    size_t i = PickToken(tokens, span, random, Token::Kind::Start);
    if (i == kNone) {
        return false;
    }
    if (tokens[i].empty) {
        tokens[i].empty = false;
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(i + 1), MakeEnd(tokens[i].name));
        return true;
    }
    size_t close = Closing(tokens, i);
    if (close == kNone || (close != i + 1 && random() % 4 != 0)) {
        return false;
    }
    // Mostly an element without content; now and then one with it, its content dropped.
    tokens[i].empty = true;
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i + 1),
                 tokens.begin() + static_cast<std::ptrdiff_t>(close + 1));
    return true;
}

// Another element name (and its end tag's), or another prefix for it.
bool Rename(Tokens& tokens, Span span, Random& random) {
    static const std::string_view locals[] = {"c", "row", "v", "f", "is", "t", "r", "rPr", "rPh", "extLst", "x"};
    static const std::string_view prefixes[] = {"", "x", "unbound", "xml", "main"};
    size_t i = PickElement(tokens, span, random);
    if (i == kNone) {
        return false;
    }
    std::string name = tokens[i].name;
    if (random() % 8 == 0) {
        std::string_view prefix = Pick(prefixes, random);
        name = (prefix.empty() ? "" : std::string(prefix) + ":") + std::string(LocalName(name));
    } else {
        std::string_view prefix = Prefix(name);
        name = (prefix.empty() ? "" : std::string(prefix) + ":") + std::string(Pick(locals, random));
    }
    tokens[i].name = name;
    tokens[Closing(tokens, i)].name = name;
    return true;
}

// Binds a prefix (or the default namespace) on the root and writes sheetData's elements with it.
bool Rebind(Tokens& tokens, Span span, Random& random) {
    static const std::string_view prefixes[] = {"", "x", "s", "main", "r"};
    static const std::string_view uris[] = {kMain, "http://purl.oclc.org/ooxml/spreadsheetml/main"};
    static const std::string_view others[] = {"urn:other", ""};
    size_t root = 0;
    while (root < tokens.size() && tokens[root].kind != Token::Kind::Start) {
        ++root;
    }
    if (root == tokens.size()) {
        return false;
    }
    std::string prefix(Pick(prefixes, random));
    std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    std::string_view uri = random() % 8 ? Pick(uris, random) : Pick(others, random);
    bool bound = false;
    for (Attribute& attribute : tokens[root].attributes) {
        if (attribute.name == declaration) {
            attribute.value = uri;
            bound = true;
        }
    }
    if (!bound) {
        tokens[root].attributes.push_back(MakeAttribute(declaration, std::string(uri)));
    }
    if (random() % 4 != 0) {
        for (size_t i = span.begin > 0 ? span.begin - 1 : 0; i <= span.end && i < tokens.size(); ++i) {
            if (tokens[i].kind == Token::Kind::Start || tokens[i].kind == Token::Kind::End) {
                std::string local(LocalName(tokens[i].name));
                tokens[i].name = prefix.empty() ? local : prefix + ":" + local;
            }
        }
    }
    return true;
}

// What the scanner leaves to expat: comments, CDATA, instructions, a declaration inside sheetData.
bool InsertDeclined(Tokens& tokens, Span span, Random& random) {
    static const std::string_view others[] = {"<!-- note -->", "<![CDATA[1]]>", "<![CDATA[<x>&amp;]]>",
                                              "<?pi x?>",      "<!---->",       "<?xml-stylesheet href='a'?>"};
    if (random() % 3 == 0) {
        size_t i = PickToken(tokens, span, random, Token::Kind::Start);
        if (i == kNone) {
            return false;
        }
        tokens[i].attributes.push_back(MakeAttribute(random() % 2 ? "xmlns:y" : "xmlns", std::string(kMain)));
        return true;
    }
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(PickGap(span, random)),
                  MakeText(std::string(Pick(others, random)), Token::Kind::Other));
    return true;
}

bool MutateTokens(Tokens& tokens, Random& random) {
    using Mutation = bool (*)(Tokens&, Span, Random&);
    // Weighted by how often each is listed.
    static const Mutation mutations[] = {DropElement,   CopyElement,       CopyElement, SwapSiblings, InsertCell,
                                         InsertCell,    ChangeValue,       ChangeValue, ChangeValue,  AddAttribute,
                                         DropAttribute, ReorderAttributes, Respell,     ChangeText,   ChangeText,
                                         ChangeText,    AddSpace,          ToggleEmpty, Rename,       Rebind,
                                         InsertDeclined};
    Span span = Content(tokens);
    if (span.begin >= span.end) {
        return false;
    }
    for (int tries = 0; tries < 8; ++tries) {
        if (mutations[random() % std::size(mutations)](tokens, span, random)) {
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

// Sets every tag of the piece in the namespace that prefix is bound to, as its new place is.
void Reprefix(Tokens& piece, std::string_view prefix) {
    for (Token& token : piece) {
        if (token.kind == Token::Kind::Start || token.kind == Token::Kind::End) {
            std::string local(LocalName(token.name));
            token.name = prefix.empty() ? local : std::string(prefix) + ":" + local;
        }
    }
}

size_t Emit(const std::string& bytes, uint8_t* data, size_t maxSize) {
    if (bytes.empty() || bytes.size() > maxSize) {
        return 0;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    return bytes.size();
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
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
    if (!tokens || !MutateTokens(*tokens, random)) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    // Now and then a second change on top of the first.
    if (random() % 4 == 0) {
        MutateTokens(*tokens, random);
    }
    size_t written = Emit(Write(*tokens), data, maxSize);
    return written ? written : LLVMFuzzerMutate(data, size, maxSize);
}

// One element of the second input's sheet data put into the first's.
extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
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
    Span from = Content(*second);
    Span to = Content(*first);
    size_t i = from.begin < from.end ? PickElement(*second, from, random) : kNone;
    if (i == kNone || to.begin >= to.end) {
        return 0;
    }
    size_t at = PickPlace(*first, to, LocalName((*second)[i].name), random);
    if (at == kNone) {
        return 0;
    }
    Tokens piece(second->begin() + static_cast<std::ptrdiff_t>(i),
                 second->begin() + static_cast<std::ptrdiff_t>(Closing(*second, i) + 1));
    if (random() % 4 != 0) {
        Unnumber(piece, 0, piece.size());
    }
    if (to.begin > 0) {
        Reprefix(piece, Prefix((*first)[to.begin - 1].name));
    }
    Insert(*first, at, piece);
    return Emit(Write(*first), out, maxOutSize);
}
