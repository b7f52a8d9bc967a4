/*
 * Reads one markup part into a flat list of text, tag and raw tokens that writes back to the same
 * bytes, and gives the helpers that find, copy and splice elements in that list. Read sends each
 * run up to '<' to a text token, "<!" and "<?" to ReadOther, and the rest to ReadTag, which keeps
 * white space, the spelling of '=' and quotes so that Write rebuilds each tag exactly. Any tag of
 * the wrong shape makes the whole read fail. The finders all rest on Closing, and the random
 * pickers make a bounded number of tries before giving kNone.
 */
#include "markup_tokens.h"

#include <algorithm>

namespace fuzz::markup {

namespace {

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
    // A name runs until white space or one of / > = < " ', so colons, '&' or other bytes stay in
    // it: "p:c='1'" gives the name "p:c".
    while (p < xml.size() && !IsSpace(xml[p]) && std::string_view("/>=<\"'").find(xml[p]) == std::string_view::npos) {
        ++p;
    }
    return p;
}

// Called with p at the name and spaceBegin at the white space before it; returns false, leaving
// the tag unusable, when the name, '=', opening quote or closing quote is missing.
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
    // Everything from the end of the name to the opening quote, so for x = 'v' equals holds " = "
    // and writes back unchanged.
    attribute.equals = std::string(xml.substr(equalsBegin, p - equalsBegin));
    attribute.quote = xml[p];
    size_t close = xml.find(attribute.quote, p + 1);
    if (close == std::string_view::npos) {
        return false;
    }
    // The value runs to the next matching quote, so a quote of the other kind may sit inside it.
    attribute.value = std::string(xml.substr(p + 1, close - p - 1));
    p = close + 1;
    tag.attributes.push_back(std::move(attribute));
    return true;
}

bool ReadTag(std::string_view xml, size_t& p, Token& tag) {
    // Read calls this only when p + 1 is inside the text, so this read is in range.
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
        // Only start tags may end in "/>"; an end tag must end in '>'.
        if (xml[p] == '>' || (!end && xml.substr(p, 2) == "/>")) {
            tag.space = std::string(xml.substr(spaceBegin, p - spaceBegin));
            tag.empty = xml[p] == '/';
            p += tag.empty ? 2 : 1;
            return true;
        }
        // An attribute needs white space before it, and an end tag takes no attribute at all, so
        // <a b='1'c='2'> is refused.
        if (end || p == spaceBegin || !ReadAttribute(xml, p, spaceBegin, tag)) {
            return false;
        }
    }
}

// Comments, CDATA sections, instructions and declarations, kept as written.
bool ReadOther(std::string_view xml, size_t& p, Token& other) {
    // Any "<!" other than a comment or CDATA, and so any declaration, ends at the first '>'.
    std::string_view close = xml.substr(p, 4) == "<!--"        ? "-->"
                             : xml.substr(p, 9) == "<![CDATA[" ? "]]>"
                             : xml[p + 1] == '?'               ? "?>"
                                                               : ">";
    // The search begins past the opener's first two bytes, so the '?' of "<?" cannot also count as
    // the '?' of "?>".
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

}  // namespace

std::optional<Tokens> Read(std::string_view xml) {
    Tokens tokens;
    // A capacity guess of one token per 16 bytes; the list still grows as needed.
    tokens.reserve(xml.size() / 16);
    size_t p = 0;
    while (p < xml.size()) {
        Token token;
        if (xml[p] != '<') {
            // find gives npos when no '<' follows, and min turns that into the end of the text.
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

// Tags built by MakeStart keep the default " ", "=" and '"', so their attributes come out as
// name="value" and the tag as <name> or <name/>.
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

std::string_view LocalName(std::string_view name) {
    size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view Prefix(std::string_view name) {
    size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

std::string Qualified(std::string_view prefix, std::string_view local) {
    return (prefix.empty() ? "" : std::string(prefix) + ":") + std::string(local);
}

bool IsStart(const Tokens& tokens, size_t i) {
    return i < tokens.size() && tokens[i].kind == Token::Kind::Start;
}

// Expects a start tag at i. Depth counts non-empty start tags and every end tag, whatever their
// names: for <a>,<b/>,<c>,</c>,</a> from 0 the depth runs 1, 1, 2, 1, 0 and the result is 4. An
// element left open gives kNone.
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

size_t PickToken(const Tokens& tokens, Span span, Random& random, Token::Kind kind) {
    for (int tries = 0; tries < 16; ++tries) {
        // The span must not be empty; after 16 misses the result is kNone even if a token of that
        // kind is there.
        size_t i = span.begin + random() % (span.end - span.begin);
        if (tokens[i].kind == kind) {
            return i;
        }
    }
    return kNone;
}

size_t PickElement(const Tokens& tokens, Span span, Random& random) {
    size_t i = PickToken(tokens, span, random, Token::Kind::Start);
    // kNone from Closing fails the test as well, so only an element closed inside the span is
    // picked.
    return i != kNone && Closing(tokens, i) < span.end ? i : kNone;
}

size_t PickGap(Span span, Random& random) {
    // There are end - begin + 1 choices: for {3, 5} the gap is 3, 4 or 5, and 5 means after the
    // last token.
    return span.begin + random() % (span.end - span.begin + 1);
}

size_t SkipText(const Tokens& tokens, size_t i, size_t end) {
    while (i < end && tokens[i].kind == Token::Kind::Text) {
        ++i;
    }
    return i;
}

size_t AfterSiblings(const Tokens& tokens, size_t i, size_t end) {
    std::string_view local = LocalName(tokens[i].name);
    size_t next = Closing(tokens, i) + 1;
    // Only text is skipped between siblings. For <r/>,<r/>,text,<c/> from 0 the loop moves past
    // the second r, meets c and returns 2.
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

size_t PickNamed(const Tokens& tokens, Span span, std::string_view local, Random& random) {
    // Each of the 32 tries is one PickElement with its own 16 tries.
    for (int tries = 0; tries < 32; ++tries) {
        size_t i = PickElement(tokens, span, random);
        if (i != kNone && LocalName(tokens[i].name) == local) {
            return i;
        }
    }
    return kNone;
}

Tokens Slice(const Tokens& tokens, size_t i) {
    // Needs a closed element at i, since kNone + 1 would wrap to 0.
    return Tokens(tokens.begin() + static_cast<std::ptrdiff_t>(i),
                  tokens.begin() + static_cast<std::ptrdiff_t>(Closing(tokens, i) + 1));
}

void Insert(Tokens& tokens, size_t at, const Tokens& piece) {
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
}

void Erase(Tokens& tokens, size_t begin, size_t end) {
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(begin),
                 tokens.begin() + static_cast<std::ptrdiff_t>(end));
}

// The spacing, quote and before fields keep their defaults, so Write uses standard spelling for
// built tokens.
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

Token MakeText(std::string raw, Token::Kind kind) {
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

}  // namespace fuzz::markup
