#include "platform/LargeMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace plova::platform {

namespace {

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

/// Maps @p size bytes (a multiple of kLargePageBytes) aligned to kLargePageBytes; nullptr when the
/// system has no room.
void* mapAligned(std::size_t size) {
    // Map one huge page more than needed and cut the mapping down to an aligned run, so every 2 MiB of
    // the area can be a huge page.
    const std::size_t mapped = size + kLargePageBytes;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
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

/// The one prepared area of kLargeAreaBytes and the thread that prepares it. Created on first use and
/// never destroyed: the thread waits on the condition until the process ends.
class Spare {
public:
    /// The prepared area when there is one (nullptr otherwise); asks for the next either way.
    void* take() { return request(true); }
    /// Asks for an area without taking one.
    void prepare() { request(false); }

private:
    void* request(bool take) {
        std::unique_lock lock(m_lock);
        void* p = nullptr;
        if (take) {
            p = m_ready;
            m_ready = nullptr;
        }
        if (!m_started) {
            m_started = true;
            try {
                std::thread([this] { run(); }).detach();
            } catch (const std::system_error&) {
                // No thread to be had: every area is mapped when it is asked for.
            }
        }
        m_wanted = true;
        lock.unlock();
        m_wake.notify_one();
        return p;
    }

    void run() {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        for (;;) {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_wanted && !m_ready; });
            m_wanted = false;
            lock.unlock();
            auto* p = static_cast<volatile unsigned char*>(mapAligned(kLargeAreaBytes));
            if (!p) continue;  // no room now: the caller maps its own area when it asks
            for (std::size_t i = 0; i < kLargeAreaBytes; i += page) p[i] = 0;  // fault every page in
            lock.lock();
            m_ready = const_cast<unsigned char*>(p);
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    void* m_ready = nullptr;
    bool m_wanted = false;
    bool m_started = false;
};

std::atomic<std::size_t> g_mappedBytes{0};

Spare& spare() {
    static Spare* s = new Spare;  // intentionally never freed: its thread outlives every static destructor
    return *s;
}

}  // namespace

void PrepareLargeArea() { spare().prepare(); }

void* AllocateLarge(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes < kLargePageBytes) {
        void* p = std::calloc(1, bytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    const std::size_t size = roundUp(bytes, kLargePageBytes);
    void* p = size == kLargeAreaBytes ? spare().take() : nullptr;
    if (!p) p = mapAligned(size);
    if (!p) throw std::bad_alloc();
    g_mappedBytes += size;
    return p;
}

void FreeLarge(void* area, std::size_t bytes) noexcept {
    if (!area) return;
    if (bytes == 0) bytes = 1;
    if (bytes < kLargePageBytes) {
        std::free(area);
        return;
    }
    const std::size_t size = roundUp(bytes, kLargePageBytes);
    ::munmap(area, size);
    g_mappedBytes -= size;
}

std::size_t MappedLargeBytes() { return g_mappedBytes.load(); }

}  // namespace plova::platform
