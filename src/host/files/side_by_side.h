// Work cut into pieces that run at the same time, one thread each.
#pragma once

#include <cstddef>
#include <functional>

namespace host {

// Calls work(0) to work(count - 1) at the same time, work(0) on the calling thread, and returns
// once all have returned; then rethrows what the first failing piece threw.
void SideBySide(size_t count, const std::function<void(size_t)>& work);

// The threads to share work out over: chosen, or one for each processor when chosen is 0.
size_t ThreadsToUse(size_t chosen);

}  // namespace host
