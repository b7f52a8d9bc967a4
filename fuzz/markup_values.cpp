#include "markup_mutator.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace fuzz::markup {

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

}  // namespace fuzz::markup
