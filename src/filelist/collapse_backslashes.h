// The clean-up of doubled path separators that the adders apply to paths they build by joining a
// folder and a name.
#pragma once

#include <string>
#include <string_view>

namespace filelist {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Every pair of consecutive separators becomes one, in one left-to-right pass (a run of n becomes
// n/2 rounded up). A leading run of separators is kept as exactly two with '\\' (a network path's
// prefix) and becomes exactly one with '/' (the root; "//" would name something else).
std::string CollapseBackslashes(std::string_view path, char separator = kPathSeparator);

}  // namespace filelist
