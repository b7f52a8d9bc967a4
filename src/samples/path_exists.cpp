#include "samples/path_exists.h"

#include <filesystem>
#include <system_error>

#include "dialogue/reporting.h"

namespace samples {

bool PathExists(const std::string& path) {
    return dialogue::FalseOnFailure([&] {
        // A NUL would cut the path short and test some other file.
        if (path.empty() || path.find('\0') != std::string::npos) {
            return false;
        }
        std::error_code error;
        (void)std::filesystem::last_write_time(std::filesystem::path(path), error);
        return !error;
    });
}

}  // namespace samples
