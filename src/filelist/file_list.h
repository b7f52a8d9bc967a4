// The file list as the commands that fill and read it see it: an ordered list of path texts,
// positions 1 to Count(), with no duplicate rule and no filter.
#pragma once

#include <cstdint>
#include <string>

namespace filelist {

class FileList {
public:
    virtual ~FileList() = default;
    virtual int32_t Count() const = 0;
    virtual std::string Text(int32_t index) const = 0;  // 1-based
    virtual void Append(const std::string& path) = 0;   // the text is not examined
};

}  // namespace filelist
