#include "cli/files_from.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

std::optional<std::vector<std::string>> ReadFileNames(const std::string& source, bool nullSeparated,
                                                      std::string& error) {
    bool standardInput = source == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(source.c_str(), "rb");
    if (!file) {
        error = "cannot read the list of files '" + source + "': " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    bool failed = std::ferror(file) != 0;
    int readError = errno;
    if (!standardInput) {
        std::fclose(file);
    }
    if (failed) {
        error = "cannot read the list of files '" + source + "': " + std::strerror(readError);
        return std::nullopt;
    }
    std::vector<std::string> names;
    char separator = nullSeparated ? '\0' : '\n';
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string name = text.substr(start, end - start);
        if (!nullSeparated && name.ends_with('\r')) {
            name.pop_back();
        }
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
        start = end + 1;
    }
    return names;
}

}  // namespace cli
