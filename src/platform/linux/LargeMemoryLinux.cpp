#include "platform/LargeMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace plova::platform {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer every area comes from the checked heap, so overruns are still caught.
constexpr bool kMapLargeAreas = false;
#else
constexpr bool kMapLargeAreas = true;
#endif

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void* AllocateLarge(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (!kMapLargeAreas || bytes < kLargePageBytes) {
        void* p = std::calloc(1, bytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    // Map one huge page more than needed and cut the mapping down to an aligned run, so every 2 MiB
    // of the area can be a huge page.
    const std::size_t size = roundUp(bytes, kLargePageBytes);
    const std::size_t mapped = size + kLargePageBytes;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = roundUp(start, kLargePageBytes);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t end = aligned + size;
    const std::uintptr_t mappedEnd = start + mapped;
    if (mappedEnd > end) ::munmap(reinterpret_cast<void*>(end), mappedEnd - end);
#ifdef MADV_HUGEPAGE
    // Only a hint: without huge pages the area works the same, page by page.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* area, std::size_t bytes) noexcept {
    if (!area) return;
    if (bytes == 0) bytes = 1;
    if (!kMapLargeAreas || bytes < kLargePageBytes) {
        std::free(area);
        return;
    }
    ::munmap(area, roundUp(bytes, kLargePageBytes));
}

}  // namespace plova::platform
