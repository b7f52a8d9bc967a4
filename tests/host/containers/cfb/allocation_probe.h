// Watches the program's allocations while a probe lives: the largest single one, and the most
// bytes held at once beyond those held when it started. The test program that links this file
// gets replaced global operator new and delete.
#pragma once

#include <cstddef>

namespace cfb_test {

class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    size_t Largest() const;
    size_t PeakHeld() const;
};

}  // namespace cfb_test
