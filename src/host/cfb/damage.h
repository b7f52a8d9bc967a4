// The one error of the compound file module: the file is no sound compound file.
#pragma once

#include <stdexcept>
#include <string>

namespace host::cfb {

// what() is a short reason in plain words ("the allocation table loops"), for the caller to put
// into its refusal message.
class Damage : public std::runtime_error {
public:
    explicit Damage(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace host::cfb
