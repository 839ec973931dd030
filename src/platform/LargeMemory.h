// Large memory areas for stores that grow to hundreds of megabytes (the spreadsheet engine's cells).
// An area is zero-filled on first touch. On Linux areas of 2 MiB and more are aligned to 2 MiB and
// offered to the kernel for transparent huge pages, so filling one costs one page fault per 2 MiB
// instead of one per 4 KiB; smaller areas come from the ordinary heap.
#pragma once

#include <cstddef>

namespace plova::platform {

/// Size from which an area is placed on its own huge-page-aligned mapping.
inline constexpr std::size_t kLargePageBytes = std::size_t(2) << 20;

/// A zero-filled area of @p bytes; throws std::bad_alloc when the memory is not there.
void* AllocateLarge(std::size_t bytes);
/// Gives back an area from AllocateLarge with the same size.
void FreeLarge(void* area, std::size_t bytes) noexcept;

}  // namespace plova::platform
