#include "xls/XLSBlob.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "platform/LargeMemory.h"

namespace plova::xls {

TXLSBlob::TXLSBlob(std::size_t capacity)
{
    m_bytes.reserve(capacity);
}

void TXLSBlob::reuse(std::size_t capacity)
{
    m_bytes.clear();
    if (capacity > m_bytes.capacity())
        m_bytes.reserve(capacity);
}

void TXLSBlob::addWide(std::u16string_view text)
{
    uint8_t* p = grow(text.size() * 2);
    for (char16_t c : text) {
        storeLE(p, c, 2);
        p += 2;
    }
}

void TXLSBlob::addAnsi(std::string_view text)
{
    if (!text.empty())
        std::memcpy(grow(text.size()), text.data(), text.size());
}

void TXLSBlob::addBytes(const uint8_t* data, std::size_t size)
{
    if (size != 0)
        std::memcpy(grow(size), data, size);
}

void TXLSBlob::addZeros(std::size_t count)
{
    if (count != 0)
        std::memset(grow(count), 0, count);
}

void TXLSBlob::patchWord(std::size_t offset, uint16_t v)
{
    if (offset + 2 > m_bytes.size())
        throw std::out_of_range("TXLSBlob::patchWord outside the record");
    storeLE(m_bytes.data() + offset, v, 2);
}

void TXLSBlob::patchDWord(std::size_t offset, uint32_t v)
{
    if (offset + 4 > m_bytes.size())
        throw std::out_of_range("TXLSBlob::patchDWord outside the record");
    storeLE(m_bytes.data() + offset, v, 4);
}

void TXLSBlob::release()
{
    std::vector<uint8_t>().swap(m_bytes);
}

namespace {

constexpr std::size_t kChunksPerArea = platform::kLargeAreaBytes / TXLSBlobList::kChunkSize;
thread_local TXLSChunkPool* t_currentPool = nullptr;

} // namespace

TXLSChunkPool::~TXLSChunkPool()
{
    // A list still holding chunks would point into freed memory: its areas are kept instead.
    if (m_outstanding != 0)
        return;
    for (uint8_t* area : m_areas)
        platform::FreeLarge(area, platform::kLargeAreaBytes);
}

uint8_t* TXLSChunkPool::take()
{
    std::lock_guard lock(m_lock);
    uint8_t* chunk;
    if (!m_free.empty()) {
        chunk = m_free.back();
        m_free.pop_back();
    } else {
        if (m_areas.empty() || m_carved == kChunksPerArea) {
            // Room first, so that neither the area nor a chunk given back later is ever without a place.
            m_areas.reserve(m_areas.size() + 1);
            m_free.reserve((m_areas.size() + 1) * kChunksPerArea);
            m_areas.push_back(static_cast<uint8_t*>(platform::AllocateLarge(platform::kLargeAreaBytes)));
            m_carved = 0;
        }
        chunk = m_areas.back() + m_carved++ * TXLSBlobList::kChunkSize;
    }
    ++m_outstanding;
    return chunk;
}

void TXLSChunkPool::give(uint8_t* chunk) noexcept
{
    std::lock_guard lock(m_lock);
    m_free.push_back(chunk); // never grows: room for every chunk carved is reserved with its area
    --m_outstanding;
}

TXLSChunkPool* TXLSChunkPool::current() { return t_currentPool; }

TXLSChunkPoolScope::TXLSChunkPoolScope()
    : m_own(std::make_unique<TXLSChunkPool>()), m_pool(m_own.get()), m_previous(t_currentPool)
{
    t_currentPool = m_pool;
}

TXLSChunkPoolScope::TXLSChunkPoolScope(TXLSChunkPool* shared) : m_pool(shared), m_previous(t_currentPool)
{
    t_currentPool = m_pool;
}

TXLSChunkPoolScope::~TXLSChunkPoolScope() { t_currentPool = m_previous; }

TXLSBlobList::TXLSBlobList(TXLSBlobList&& other) noexcept
    : m_chunks(std::move(other.m_chunks)), m_pool(other.m_pool), m_lastUsed(other.m_lastUsed), m_total(other.m_total)
{
    other.m_chunks.clear();
    other.m_pool = nullptr;
    other.m_lastUsed = 0;
    other.m_total = 0;
}

TXLSBlobList& TXLSBlobList::operator=(TXLSBlobList&& other) noexcept
{
    if (this != &other) {
        release();
        m_chunks = std::move(other.m_chunks);
        m_pool = other.m_pool;
        m_lastUsed = other.m_lastUsed;
        m_total = other.m_total;
        other.m_chunks.clear();
        other.m_pool = nullptr;
        other.m_lastUsed = 0;
        other.m_total = 0;
    }
    return *this;
}

uint8_t* TXLSBlobList::newChunk()
{
    if (m_chunks.empty())
        m_pool = TXLSChunkPool::current();
    m_chunks.push_back(nullptr); // room first, so a chunk is never taken without a place to keep it
    try {
        m_chunks.back() = m_pool ? m_pool->take() : new uint8_t[kChunkSize];
    } catch (...) {
        m_chunks.pop_back();
        throw;
    }
    return m_chunks.back();
}

void TXLSBlobList::append(const uint8_t* data, std::size_t size)
{
    while (size > 0) {
        if (m_chunks.empty() || m_lastUsed == kChunkSize) {
            newChunk();
            m_lastUsed = 0;
        }
        const std::size_t n = std::min(size, kChunkSize - m_lastUsed);
        std::memcpy(m_chunks.back() + m_lastUsed, data, n);
        m_lastUsed += n;
        m_total += n;
        data += n;
        size -= n;
    }
}

void TXLSBlobList::append(const TXLSBlobList& other)
{
    for (std::size_t i = 0; i < other.m_chunks.size(); ++i) {
        const std::size_t used = (i + 1 == other.m_chunks.size()) ? other.m_lastUsed : kChunkSize;
        append(other.m_chunks[i], used);
    }
}

int TXLSBlobList::write(TXLSByteSink& sink) const
{
    for (std::size_t i = 0; i < m_chunks.size(); ++i) {
        const std::size_t used = (i + 1 == m_chunks.size()) ? m_lastUsed : kChunkSize;
        if (used == 0)
            continue;
        if (sink.write(m_chunks[i], used) != used)
            return -1;
    }
    return 1;
}

std::vector<uint8_t> TXLSBlobList::flatten() const
{
    std::vector<uint8_t> out;
    out.reserve(m_total);
    for (std::size_t i = 0; i < m_chunks.size(); ++i) {
        const std::size_t used = (i + 1 == m_chunks.size()) ? m_lastUsed : kChunkSize;
        out.insert(out.end(), m_chunks[i], m_chunks[i] + used);
    }
    return out;
}

void TXLSBlobList::release()
{
    for (uint8_t* chunk : m_chunks) {
        if (m_pool)
            m_pool->give(chunk);
        else
            delete[] chunk;
    }
    m_chunks.clear();
    m_pool = nullptr;
    m_lastUsed = 0;
    m_total = 0;
}

TXLSBlob SplitRecord(const TXLSBlob& record, std::size_t limit)
{
    if (record.size() < kXLSRecordHeaderSize)
        throw std::invalid_argument("SplitRecord: a record needs its 4-byte header");
    const std::size_t dataLength = record.size() - kXLSRecordHeaderSize;
    if (dataLength <= limit) {
        TXLSBlob copy(record.size());
        copy.addBytes(record.data(), record.size());
        return copy;
    }
    const std::size_t q = (dataLength - limit) / limit;
    const std::size_t r = (dataLength - limit) % limit;
    const std::size_t total = (limit + kXLSRecordHeaderSize) * (q + 1) + (r > 0 ? r + kXLSRecordHeaderSize : 0);

    TXLSBlob out(total);
    const uint8_t* data = record.data() + kXLSRecordHeaderSize;
    std::size_t left = dataLength;
    uint16_t number = static_cast<uint16_t>(record.data()[0] | (record.data()[1] << 8));
    while (left > 0) {
        const std::size_t n = std::min(left, limit);
        out.addWord(number);
        out.addWord(static_cast<uint16_t>(n));
        out.addBytes(data, n);
        data += n;
        left -= n;
        number = kXLSContinueRecord;
    }
    return out;
}

int AddRecord(TXLSBlobList& list, TXLSBlob& record, int64_t& runningSize, std::size_t limit)
{
    if (record.size() > limit + kXLSRecordHeaderSize) {
        TXLSBlob split = SplitRecord(record, limit);
        list.append(split);
        runningSize += static_cast<int64_t>(split.size());
    } else {
        list.append(record);
        runningSize += static_cast<int64_t>(record.size());
    }
    return 1;
}

} // namespace plova::xls
