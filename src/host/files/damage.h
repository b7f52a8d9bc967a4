// The one error of the readers of files: the file is not sound. what() is a short reason in plain
// words ("the allocation table loops"), for the caller to put into its refusal.
#pragma once

#include <stdexcept>
#include <string>

namespace host {

class Damage : public std::runtime_error {
public:
    explicit Damage(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace host
