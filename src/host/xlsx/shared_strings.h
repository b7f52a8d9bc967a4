// The shared strings part (xl/sharedStrings.xml): the plain text of every string item, rich
// text runs joined and phonetic runs left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host::xlsx {

class SharedStrings {
public:
    // Throws XmlError.
    static SharedStrings Parse(std::string_view xml);

    // One more item at the end (for tables read from other than XML).
    void Append(std::string_view text) {
        m_text += text;
        m_ends.push_back(m_text.size());
    }

    size_t Count() const { return m_ends.size(); }
    std::string_view At(size_t index) const {
        size_t begin = index == 0 ? 0 : m_ends[index - 1];
        return std::string_view(m_text).substr(begin, m_ends[index] - begin);
    }

private:
    std::string m_text;  // all items back to back
    std::vector<uint64_t> m_ends;
};

// Decodes the _xHHHH_ escapes with which the package writes characters XML cannot hold.
std::string DecodeEscapes(std::string_view text);

}  // namespace host::xlsx
