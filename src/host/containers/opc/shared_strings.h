// The shared string table of an Office package workbook (.xlsx, .xlsb): the plain text of every
// string item, back to back. Each format reads its own part into it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class SharedStrings {
public:
    SharedStrings() = default;
    // The items of text, item i ending at ends[i].
    SharedStrings(std::string text, std::vector<uint64_t> ends) : m_text(std::move(text)), m_ends(std::move(ends)) {}

    // One more item at the end.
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

}  // namespace host
