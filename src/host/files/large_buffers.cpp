#include "host/files/large_buffers.h"

#include <cstdlib>  // defines __GLIBC__ where glibc is the C library
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUORVANE_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVANE_SANITIZED_ALLOCATOR 1
#endif

namespace host {

void ReturnLargeBuffersToTheSystem() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Fixing that bound fixes the free memory glibc keeps at the top of its heaps at 128 KiB too,
    // so that a batch of small workbooks gave its memory back and took it again for every file (30
    // times the page faults). Twice the bound, as glibc itself would choose.
    mallopt(M_TRIM_THRESHOLD, 2 << 20);
#endif
}

}  // namespace host

#if defined(__GLIBC__) && !defined(QUORVANE_SANITIZED_ALLOCATOR)
// Every new buffer's page is zeroed and counted by the kernel when first written; in 4 KiB pages
// that is a fault for every 4 KiB, a tenth of a large conversion's time. A buffer of 4 MiB or more
// (a mapping of its own, see above) asks for 2 MiB pages where the system gives them on request.
// The sanitizers bring their own operator new, which this must not replace.
void* operator new(std::size_t size) {
    constexpr std::size_t kHugeFrom = std::size_t{4} << 20;
    constexpr std::uintptr_t kPage = 4096;
    for (;;) {
        if (void* buffer = std::malloc(size > 0 ? size : 1)) {
            if (size >= kHugeFrom) {
                auto begin = reinterpret_cast<std::uintptr_t>(buffer) & ~(kPage - 1);
                auto end = reinterpret_cast<std::uintptr_t>(buffer) + size;
                madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // advice only
            }
            return buffer;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) {
            throw std::bad_alloc();
        }
        handler();
    }
}
#endif
