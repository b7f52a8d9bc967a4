// The file list as the commands that fill and read it see it: an ordered list of path texts,
// positions 1 to Count(), with no duplicate rule and no filter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace filelist {

class FileList {
public:
    virtual ~FileList() = default;
    virtual int32_t Count() const = 0;
    virtual std::string Text(int32_t index) const = 0;  // 1-based
    virtual void Append(const std::string& path) = 0;   // the text is not examined
};

// A file list that is only a list of texts, for the command line and tests.
class VectorFileList : public FileList {
public:
    int32_t Count() const override { return static_cast<int32_t>(rows.size()); }
    std::string Text(int32_t index) const override { return rows.at(static_cast<size_t>(index - 1)); }
    void Append(const std::string& path) override { rows.push_back(path); }

    std::vector<std::string> rows;
};

}  // namespace filelist
