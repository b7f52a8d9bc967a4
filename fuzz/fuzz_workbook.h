// What the workbook fuzzers share: the input written to a file of its own (the host opens paths),
// and everything a reader can see of an open workbook.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/contract/host.h"

namespace fuzz {

// A file in a folder of this process's own, removed at exit; Write replaces its bytes.
class ScratchWorkbook {
public:
    ScratchWorkbook();
    const std::string& Path() const { return m_path; }
    void Write(const uint8_t* data, size_t size) const;
    std::string Read() const;

private:
    std::string m_path;
};

struct SeenCell {
    int32_t row;
    int32_t column;
    host::StoredValue stored;
    std::string text;
};

struct SeenSheet {
    std::string name;
    std::vector<SeenCell> cells;
};

// Every sheet's name and every present cell's stored value and text; checks that texts are UTF-8.
std::vector<SeenSheet> ReadEverything(host::Workbook& book);

// Whether two stored values are the same (numbers bit for bit).
bool SameStored(const host::StoredValue& a, const host::StoredValue& b);

}  // namespace fuzz
