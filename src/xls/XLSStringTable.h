#pragma once
// The workbook-wide table of unique cell texts (the in-memory side of the SST record).
//
// Text cells hold a 1-based entry index instead of their text. Entries count references and vanish with the
// last one; a freed index is reused by the next new text. NumberStrings assigns the SST numbers the file
// uses: entries in use, in entry-index order, from 0.

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plova::xls {

/// One entry of the string table.
struct TXLSStringEntry {
  std::u16string Text;
  std::int32_t SSTIndex = -1;  ///< number given by the last NumberStrings, -1 when not in use
  std::int32_t RefCount = 0;
  // hash chain (internal)
  std::uint32_t Hash = 0;
  std::int32_t NextInChain = 0;  ///< entry index of the next entry in the bucket, 0 = end
};

class TXLSStringTable {
public:
  /// Entries live in blocks of this many, so growing never moves a text.
  static constexpr std::int32_t BlockSize = 100;

  TXLSStringTable();
  ~TXLSStringTable();
  TXLSStringTable(const TXLSStringTable&) = delete;
  TXLSStringTable& operator=(const TXLSStringTable&) = delete;

  /// Adds one reference to the entry holding text (exact, case-sensitive), creating it when absent;
  /// returns its entry index (1-based).
  std::int32_t AddString(std::u16string_view text);
  /// Removes one reference; the entry is freed with its last one. Indexes outside 1..EntryCount are ignored.
  void ReleaseString(std::int32_t index);
  /// A cell's text index changes from oldIndex to newIndex: newIndex (when it is a live entry) gains a
  /// reference, then oldIndex (when above 0) loses one.
  void ReplaceString(std::int32_t oldIndex, std::int32_t newIndex);
  /// Text of an entry; empty outside 1..EntryCount.
  const std::u16string& GetString(std::int32_t index) const;
  /// SST number from the last NumberStrings; -1 outside 1..EntryCount.
  std::int32_t GetSSTIndex(std::int32_t index) const;
  /// Reference count of an entry; 0 outside 1..EntryCount.
  std::int32_t RefCount(std::int32_t index) const;

  /// Numbers the entries in use 0, 1, 2, ... in entry-index order; all others get -1.
  void NumberStrings();

  /// Highest entry index handed out and still present.
  std::int32_t EntryCount() const { return m_entryCount; }
  /// References held by cells (the SST record's total count).
  std::uint32_t TotalReferences() const { return m_totalRefs; }
  /// Entries with at least one reference (the SST record's unique count).
  std::uint32_t UniqueCount() const { return m_uniqueCount; }
  /// Number of hash buckets (a power of two, 8 when created).
  std::uint32_t BucketCount() const { return m_mask + 1; }
  /// Freed indexes waiting for reuse.
  std::int32_t FreeCount() const { return static_cast<std::int32_t>(m_free.size()); }
  /// Entries for which blocks are allocated.
  std::int32_t AllocatedCount() const { return static_cast<std::int32_t>(m_blocks.size()) * BlockSize; }

  /// Entry at 1..EntryCount (for walking the strings in SST order: index 1 to EntryCount, RefCount >= 1).
  /// Throws std::out_of_range for any other index.
  const TXLSStringEntry& Entry(std::int32_t index) const {
    if (index < 1 || index > m_entryCount) throw std::out_of_range("string table entry index");
    return *entryAt(index);
  }

  /// Calls fn(const std::u16string&) for every entry in use, in SST order (entry-index order).
  template <typename Fn> void ForEachInSSTOrder(Fn&& fn) const {
    for (std::int32_t i = 1; i <= m_entryCount; ++i) {
      const TXLSStringEntry* e = entryAt(i);
      if (e->RefCount >= 1) fn(e->Text);
    }
  }

  /// h = h * 33 + c over the UTF-16 code units, finished as h + (h >> 5) (32-bit, wrapping).
  static std::uint32_t HashOf(std::u16string_view text);

private:
  using Block = std::array<TXLSStringEntry, BlockSize>;
  TXLSStringEntry* entryAt(std::int32_t index) const {
    return &(*m_blocks[static_cast<std::size_t>((index - 1) / BlockSize)])[(index - 1) % BlockSize];
  }
  void growHash();
  void unlinkHash(std::int32_t index);

  std::vector<std::unique_ptr<Block>> m_blocks;
  std::int32_t m_entryCount = 0;
  std::vector<std::int32_t> m_free;
  std::uint32_t m_totalRefs = 0;
  std::uint32_t m_uniqueCount = 0;
  std::vector<std::int32_t> m_buckets;  ///< head entry index per bucket, 0 = empty
  std::uint32_t m_mask = 7;
  std::int32_t m_hashCount = 0;
};

}  // namespace plova::xls
