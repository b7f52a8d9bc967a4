// Work cut into pieces that run at the same time, one thread each.
#pragma once

#include <cstddef>
#include <functional>

namespace host {

// Calls work(0) to work(count - 1) at the same time, work(0) on the calling thread, and returns
// once all have returned; then rethrows what the first failing piece threw.
void SideBySide(size_t count, const std::function<void(size_t)>& work);

}  // namespace host
