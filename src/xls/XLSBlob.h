// Record buffers of the BIFF writer.
//
// TXLSBlob holds one record while it is built (header first: number, data length, then the data);
// TXLSBlobList holds finished records in stream order in a chain of 4048-byte chunks, so that a large
// workbook never needs one large contiguous buffer and appending never moves earlier data. AddRecord
// moves a finished record into a list, splitting it into CONTINUE records when its data passes the
// record data limit.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace plova::xls {

/// Largest data length of one BIFF8 record (the BIFF8 record size limit of 8228 bytes minus the header).
inline constexpr std::size_t kXLSRecordDataLimit = 8224;
/// Record number of CONTINUE.
inline constexpr uint16_t kXLSContinueRecord = 0x003C;
/// Size of a record header: 16-bit number and 16-bit data length.
inline constexpr std::size_t kXLSRecordHeaderSize = 4;

/// Where finished streams go: a compound-file stream, memory, or a failing sink in tests.
class TXLSByteSink {
public:
    virtual ~TXLSByteSink() = default;
    /// @return the number of bytes taken; fewer than @p size is a failure.
    virtual std::size_t write(const void* data, std::size_t size) = 0;
};

/// One record being built. Grows to exactly the size needed when an append passes the capacity.
class TXLSBlob {
public:
    /// @param capacity bytes reserved up front, normally the record's full size including its header.
    explicit TXLSBlob(std::size_t capacity = 0);

    void addByte(uint8_t v) { *grow(1) = v; }
    void addWord(uint16_t v) { storeLE(grow(2), v, 2); }
    void addDWord(uint32_t v) { storeLE(grow(4), v, 4); }
    void addDouble(double v) { storeLE(grow(8), std::bit_cast<uint64_t>(v), 8); }
    /// UTF-16 code units, little-endian, no length prefix.
    void addWide(std::u16string_view text);
    /// 8-bit characters, no length prefix.
    void addAnsi(std::string_view text);
    void addBytes(const uint8_t* data, std::size_t size);
    /// Zero bytes.
    void addZeros(std::size_t count);

    /// Overwrites a 16-bit value at @p offset (must lie inside what was written).
    void patchWord(std::size_t offset, uint16_t v);
    /// Overwrites a 32-bit value at @p offset (must lie inside what was written).
    void patchDWord(std::size_t offset, uint32_t v);

    std::size_t size() const { return m_bytes.size(); }
    std::size_t capacity() const { return m_bytes.capacity(); }
    const uint8_t* data() const { return m_bytes.data(); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    /// Frees the bytes; the blob is empty afterwards.
    void release();
    /// Empties the blob and makes room for @p capacity bytes, keeping a larger buffer it already has (a
    /// writer building many small records reuses one buffer instead of allocating one per record).
    void reuse(std::size_t capacity);

private:
    static void storeLE(uint8_t* p, uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    }

    // Exact growth: a record buffer is sized for its record, so doubling would only waste memory.
    uint8_t* grow(std::size_t n)
    {
        const std::size_t at = m_bytes.size();
        if (at + n > m_bytes.capacity())
            m_bytes.reserve(at + n);
        m_bytes.resize(at + n);
        return m_bytes.data() + at;
    }

    std::vector<uint8_t> m_bytes;
};

/// Chunks for the record lists of one save, carved from large areas (prepared ahead, see
/// platform/LargeMemory.h) instead of one heap allocation each; a chunk a list gives back is handed out
/// again, so the sheets of a workbook reuse each other's memory. While a TXLSChunkPoolScope is alive on
/// a thread, lists that take their first chunk on that thread draw from its pool; every such list must
/// be gone before the pool. Threads that help one save may share its pool.
class TXLSChunkPool {
public:
    TXLSChunkPool() = default;
    TXLSChunkPool(const TXLSChunkPool&) = delete;
    TXLSChunkPool& operator=(const TXLSChunkPool&) = delete;
    ~TXLSChunkPool();

    uint8_t* take();
    void give(uint8_t* chunk) noexcept;
    /// Chunks handed out and not given back.
    std::size_t outstanding() const { return m_outstanding; }
    /// Large areas taken so far.
    std::size_t areaCount() const { return m_areas.size(); }
    /// The pool of the innermost scope on this thread, or nullptr.
    static TXLSChunkPool* current();

private:
    friend class TXLSChunkPoolScope;
    std::mutex m_lock;
    std::vector<uint8_t*> m_areas;
    std::size_t m_carved = 0;  // chunks carved from the last area
    std::vector<uint8_t*> m_free;
    std::size_t m_outstanding = 0;
};

/// Makes a pool current on this thread for its lifetime: a new one of its own, or one that another
/// thread's scope owns (nullptr: none, the heap).
class TXLSChunkPoolScope {
public:
    TXLSChunkPoolScope();
    explicit TXLSChunkPoolScope(TXLSChunkPool* shared);
    ~TXLSChunkPoolScope();
    TXLSChunkPoolScope(const TXLSChunkPoolScope&) = delete;
    TXLSChunkPoolScope& operator=(const TXLSChunkPoolScope&) = delete;
    TXLSChunkPool& pool() { return *m_pool; }

private:
    std::unique_ptr<TXLSChunkPool> m_own;
    TXLSChunkPool* m_pool;
    TXLSChunkPool* m_previous;
};

/// Finished records in stream order, in a chain of fixed-size chunks.
class TXLSBlobList {
public:
    static constexpr std::size_t kChunkSize = 4048;

    TXLSBlobList() = default;
    TXLSBlobList(const TXLSBlobList&) = delete;
    TXLSBlobList& operator=(const TXLSBlobList&) = delete;
    TXLSBlobList(TXLSBlobList&& other) noexcept;
    TXLSBlobList& operator=(TXLSBlobList&& other) noexcept;
    ~TXLSBlobList() { release(); }

    /// Copies a finished record's bytes to the end of the chain.
    void append(const TXLSBlob& record) { append(record.data(), record.size()); }
    void append(const uint8_t* data, std::size_t size);
    /// Copies all bytes of another chain to the end of this one.
    void append(const TXLSBlobList& other);

    /// Total number of bytes held.
    std::size_t size() const { return m_total; }
    std::size_t chunkCount() const { return m_chunks.size(); }
    /// Bytes used in the last chunk.
    std::size_t lastChunkUsed() const { return m_lastUsed; }

    /// Sends each chunk's used bytes, in order, to @p sink. @return 1, or -1 on a short write.
    int write(TXLSByteSink& sink) const;
    /// All bytes in one vector (for tests and in-memory use).
    std::vector<uint8_t> flatten() const;
    void release();

private:
    uint8_t* newChunk();

    std::vector<uint8_t*> m_chunks;
    TXLSChunkPool* m_pool = nullptr;  // where the chunks came from; nullptr: the heap
    std::size_t m_lastUsed = 0;
    std::size_t m_total = 0;
};

/// Appends a finished record (header and data) to @p list. A record whose data is longer than @p limit
/// is first rewritten as the record with @p limit data bytes followed by CONTINUE records carrying the
/// rest, cut at exact byte positions. The record's final size is added to @p runningSize.
/// @return 1.
int AddRecord(TXLSBlobList& list, TXLSBlob& record, int64_t& runningSize,
              std::size_t limit = kXLSRecordDataLimit);

/// The CONTINUE rule on its own: @p record rewritten into an exact-size buffer (unchanged when it fits).
TXLSBlob SplitRecord(const TXLSBlob& record, std::size_t limit = kXLSRecordDataLimit);

} // namespace plova::xls
