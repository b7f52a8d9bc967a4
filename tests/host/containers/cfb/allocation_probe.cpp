/*
 * Replaces every global operator new and delete with versions that store each block's size in
 * front of it, so that AllocationProbe can report the largest request and the peak number of bytes
 * held while it lives. Allocate always updates a running total, but updates the largest request
 * and the peak only while g_watching is set; Release subtracts the stored size. The probe's
 * constructor records the total at its start, and PeakHeld is measured from that point.
 */
#include "host/containers/cfb/allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Each block carries its size in front, so that delete knows what is given back.
constexpr size_t kPrefix = alignof(std::max_align_t);

// The largest request and the peak change only while a probe is alive. The held total runs all the
// time, so a probe created later still sees a correct baseline.
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};
std::atomic<ptrdiff_t> g_held{0};
std::atomic<ptrdiff_t> g_heldAtStart{0};
std::atomic<ptrdiff_t> g_peak{0};

void* Allocate(size_t size) noexcept {
    // The prefix is as large as max_align_t's alignment, so the pointer handed out keeps the
    // alignment that malloc gave the block.
    auto* block = static_cast<char*>(std::malloc(size + kPrefix));
    if (!block) {
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    // fetch_add returns the old total, so adding size gives the total that includes this block,
    // which is what the peak is compared against.
    ptrdiff_t held = g_held.fetch_add(static_cast<ptrdiff_t>(size)) + static_cast<ptrdiff_t>(size);
    if (g_watching.load()) {
        size_t largest = g_largest.load();
        // A compare-exchange loop raises the maximum without losing a larger value stored at the
        // same moment: on failure, largest is reloaded and the loop ends once size is no longer
        // bigger.
        while (size > largest && !g_largest.compare_exchange_weak(largest, size)) {
        }
        ptrdiff_t peak = g_peak.load();
        while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
        }
    }
    return block + kPrefix;
}

void* AllocateOrThrow(size_t size) {
    void* memory = Allocate(size);
    if (!memory) {
        throw std::bad_alloc();
    }
    return memory;
}

void Release(void* memory) noexcept {
    if (!memory) {
        return;
    }
    char* block = static_cast<char*>(memory) - kPrefix;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    g_held.fetch_sub(static_cast<ptrdiff_t>(size));
    std::free(block);
}

}  // namespace

void* operator new(size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* memory) noexcept {
    Release(memory);
}
void operator delete[](void* memory) noexcept {
    Release(memory);
}
void operator delete(void* memory, size_t) noexcept {
    Release(memory);
}
void operator delete[](void* memory, size_t) noexcept {
    Release(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    Release(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    Release(memory);
}

namespace cfb_test {

AllocationProbe::AllocationProbe() {
    g_largest = 0;
    // The peak starts at the current total, so PeakHeld counts only growth after construction. For
    // example, 1000 bytes held at start and at most 5000 later gives 4000.
    g_heldAtStart = g_held.load();
    g_peak = g_heldAtStart.load();
    g_watching = true;
}

AllocationProbe::~AllocationProbe() {
    g_watching = false;
}

size_t AllocationProbe::Largest() const {
    return g_largest.load();
}

size_t AllocationProbe::PeakHeld() const {
    return static_cast<size_t>(g_peak.load() - g_heldAtStart.load());
}

}  // namespace cfb_test
