// Cutting a large content.xml, to read it in two halves side by side or as it is inflated: its head
// up to the first row, the elements around that row, where a row starts, and whether two halves
// read apart join into what the whole part gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/containers/zip/xml.h"

namespace host::ods {

// Parts from this size on are read in two halves side by side.
inline constexpr size_t kSplitSize = size_t{4} << 20;

// The start of content.xml up to its first row: the elements open there, as written and where
// their start tags lie, and the null date set before it.
class ContentHead : public XmlReader {
public:
    struct Open {
        uint64_t begin;
        uint64_t end;
        std::string name;
        bool table;
    };
    std::vector<Open> open;
    std::string row;  // the first row's element name, as written
    uint64_t firstRow = 0;
    std::string nullDate;

    ContentHead() : XmlReader(Names::AsWritten) {}

protected:
    void OnStart(const char* raw, const char** attributes) override;
    void OnEnd(const char*) override;

private:
    int m_tables = 0;
};

// The elements around the first row, which close a large part's head and open its tail when it
// is read in two: those up to the first row's table hold every table.
struct Frame {
    size_t depth = 0;  // of the first row's table
    std::string opening;
    std::string closing;
};

std::optional<Frame> FrameOf(const ContentHead& head, std::string_view all);

// Where to cut: a row's start tag from from on ("<" occurs in no text or attribute value); npos
// when there is none before the end. A cut inside a comment, a cell, a group of rows or another
// table's elements makes the head fail or end elsewhere than the frame says.
size_t RowStartFrom(std::string_view all, const std::string& row, size_t from);

// What the two halves found, each on its thread.
struct Halves {
    bool parsed[2] = {false, false};
    uint64_t present[2] = {0, 0};
    bool late[2] = {false, false};
    std::vector<std::pair<uint64_t, uint64_t>> openAtCut;

    // Whether the halves join into what the part read in one piece gives.
    bool Join(const ContentHead& head, const Frame& frame, std::string_view all) const;
};

// Reading a part as it is inflated: each step of the scanning.
inline constexpr size_t kScanStep = size_t{1} << 20;

}  // namespace host::ods
