#include "host/files/side_by_side.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace host {

void SideBySide(size_t count, const std::function<void(size_t)>& work) {
    std::vector<std::exception_ptr> failures(count);
    auto guarded = [&](size_t index) {
        try {
            work(index);
        } catch (...) {
            failures[index] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (size_t index = 1; index < count; ++index) {
        helpers.emplace_back(guarded, index);
    }
    if (count > 0) {
        guarded(0);
    }
    for (auto& helper : helpers) {
        helper.join();
    }
    for (const auto& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

size_t ThreadsToUse(size_t chosen) {
    return chosen != 0 ? chosen : std::max<size_t>(std::thread::hardware_concurrency(), 1);
}

}  // namespace host
