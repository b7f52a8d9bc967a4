// Writing a whole buffer to a file descriptor, through short writes and interrupted calls.
#pragma once

#include <string_view>

namespace history {

// False, with errno set, when not all of bytes could be written (ENOSPC for a write of nothing).
bool WriteAll(int fd, std::string_view bytes);

}  // namespace history
