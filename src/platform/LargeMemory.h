// Large memory areas for stores that grow to hundreds of megabytes (the spreadsheet engine's cells and
// record buffers).
//
// An area is zero-filled. Areas of 2 MiB and more get a mapping of their own, aligned to 2 MiB and
// offered to the kernel for transparent huge pages, so filling one costs one page fault per 2 MiB
// instead of one per 4 KiB; smaller areas come from the ordinary heap.
//
// Areas of exactly kLargeAreaBytes are prepared ahead: after such an area is handed out, a background
// thread maps the next one and touches its pages, so the kernel's work of finding and zeroing them is
// done on another processor while the caller fills the area it has. At most one prepared area waits.
#pragma once

#include <cstddef>

namespace plova::platform {

/// Size from which an area is placed on its own huge-page-aligned mapping.
inline constexpr std::size_t kLargePageBytes = std::size_t(2) << 20;
/// Size of the areas prepared ahead; stores that grow without bound ask for areas of this size.
inline constexpr std::size_t kLargeAreaBytes = std::size_t(8) << 20;

/// Asks for an area of kLargeAreaBytes to be prepared now, when none is waiting: a store that will soon
/// grow to large areas calls it early, so that even its first one comes prepared. Returns at once.
void PrepareLargeArea();

/// A zero-filled area of @p bytes; throws std::bad_alloc when the memory is not there.
void* AllocateLarge(std::size_t bytes);
/// Gives back an area from AllocateLarge with the same size.
void FreeLarge(void* area, std::size_t bytes) noexcept;

/// Bytes of the areas handed out that live in mappings of their own (areas from the heap are not
/// counted: the heap's own statistics show them). A prepared area still waiting is not counted.
std::size_t MappedLargeBytes();

}  // namespace plova::platform
