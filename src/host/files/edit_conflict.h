// A fault of this program found before a save writes a byte: the changes it was to make to a file
// contradict each other. The save refuses, naming the file, and leaves the file as it was.
#pragma once

#include <stdexcept>

namespace host {

class EditConflict : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace host
