// Work cut into pieces that run at the same time, one thread each.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace host {

// Calls work(0) to work(count - 1) at the same time, work(0) on the calling thread, and returns
// once all have returned; then rethrows what the first failing piece threw.
void SideBySide(size_t count, const std::function<void(size_t)>& work);

// Raises a flag that pieces running side by side may all raise: it is written only when it is
// down, so that the threads do not take its cache line from one another at every raising.
inline void RaiseSharedFlag(bool& flag) {
    std::atomic_ref<bool> shared(flag);
    if (!shared.load(std::memory_order_relaxed)) {
        shared.store(true, std::memory_order_relaxed);
    }
}

// The threads to share work out over: chosen, or one for each processor when chosen is 0.
size_t ThreadsToUse(size_t chosen);

}  // namespace host
