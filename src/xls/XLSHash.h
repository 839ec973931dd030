#pragma once
// Hash table of key objects and the interning list the font, border, fill and XF tables are built on.
//
// Every format entry is a key object (Clone, HashCode, Equals). A TXLSObjectKeyList keeps one entry per
// distinct value: Put returns the index of an equal entry or appends a new one, so equal values always share
// one index and an index once handed out never changes meaning. Entries are never removed while the
// workbook lives; use counts decide which ones are written.

#include <cstdint>
#include <memory>
#include <vector>

namespace plova::xls {

/// Hash step shared by all keys: h = h * 33 + v, finished as h + h / 32 (unsigned, wrapping).
struct THashBuilder {
  std::uint32_t h = 0;
  void Add(std::uint32_t v) { h = h * 33u + v; }
  std::uint32_t Result() const { return h + (h >> 5); }
};

/// A value that can live in a THashtable.
class THashtableKey {
public:
  virtual ~THashtableKey() = default;
  virtual std::unique_ptr<THashtableKey> Clone() const = 0;
  virtual std::uint32_t HashCode() const = 0;
  /// False for nullptr, true for this, otherwise a field-by-field comparison with an object of the same class.
  virtual bool Equals(const THashtableKey* other) const = 0;
};

/// One chained entry of a THashtable.
struct THashtableEntry {
  THashtableEntry* Next = nullptr;
  std::uint32_t HashCode = 0;
  THashtableKey* Key = nullptr;
  std::int32_t Value = 0;  ///< used by THashtableInteger
};

/// Power-of-two bucket array (8 at creation) of entry chains; doubles before an insertion when the entry
/// count exceeds the mask. Lookups compare the stored hash code before Equals. An owning table frees its
/// keys with itself and frees an inserted key that duplicates a present one.
class THashtable {
public:
  explicit THashtable(bool ownsKeys);
  virtual ~THashtable();
  THashtable(const THashtable&) = delete;
  THashtable& operator=(const THashtable&) = delete;

  /// The entry whose key equals key, or nullptr.
  THashtableEntry* Find(const THashtableKey& key) const;
  THashtableEntry* Find(const THashtableKey& key, std::uint32_t hashCode) const;
  /// Removes the entry holding exactly this key object (pointer identity); true when found.
  bool RemoveKeyObject(const THashtableKey* key);
  void Clear();

  std::int32_t Count() const { return m_count; }
  std::uint32_t BucketCount() const { return m_mask + 1; }
  bool OwnsKeys() const { return m_owns; }

protected:
  /// Inserts a key known to be absent, with its hash code; takes ownership when the table owns keys.
  THashtableEntry* InsertNew(THashtableKey* key, std::uint32_t hashCode);

private:
  void Grow();
  std::vector<THashtableEntry*> m_buckets;
  std::uint32_t m_mask = 7;
  std::int32_t m_count = 0;
  bool m_owns;
};

/// A THashtable mapping key values to integers.
class THashtableInteger : public THashtable {
public:
  using THashtable::THashtable;
  /// Maps key to value. When an equal key is present nothing changes and false is returned (an owned key
  /// is then freed).
  bool Put(THashtableKey* key, std::int32_t value);
  /// The value mapped to an equal key, or -1.
  std::int32_t Get(const THashtableKey& key) const;
};

/// One entry of a TXLSObjectKeyList.
struct TXLSObjectKeyEntry {
  std::unique_ptr<THashtableKey> Key;
  std::int32_t UseCount = 0;
  std::int32_t WrittenNumber = 0;  ///< 1-based position in the referred list, 0 = not written
  std::int32_t Index = 0;
};

/// Interning list: entries 0 .. Count-1, an index hash from value to index, use counts, and the save
/// preparation (unique index of converted keys, referred list, written numbers).
class TXLSObjectKeyList {
public:
  TXLSObjectKeyList(std::unique_ptr<THashtableKey> defaultKey, std::int32_t fixedCount);
  virtual ~TXLSObjectKeyList();
  TXLSObjectKeyList(const TXLSObjectKeyList&) = delete;
  TXLSObjectKeyList& operator=(const TXLSObjectKeyList&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(m_entries.size()); }
  /// Non-fixed entries whose use count is above 0.
  std::int32_t UsedCount() const { return m_usedCount; }
  std::int32_t FixedCount() const { return m_fixedCount; }
  const THashtableKey& DefaultKey() const { return *m_defaultKey; }

  /// The key at index, or DefaultKey outside 0 .. Count-1.
  const THashtableKey& Get(std::int32_t index) const {
    if (index < 0 || index >= Count()) return *m_defaultKey;
    return *m_entries[static_cast<std::size_t>(index)].Key;
  }

  /// Index of an entry equal to key. index is the entry the value derives from: when it already equals
  /// key it is returned; otherwise one use moves from index to the result (an equal entry, or key appended
  /// as a new entry with use count 1). The list takes ownership of key.
  std::int32_t Put(std::int32_t index, std::unique_ptr<THashtableKey> key);
  /// As above without taking ownership: key is cloned when a new entry is needed.
  std::int32_t Put(std::int32_t index, const THashtableKey& key);
  /// Installs key at index (0 .. Count), replacing an entry already there. Only for laying down defaults.
  void SetAt(std::int32_t index, std::unique_ptr<THashtableKey> key);

  // Use counts. Fixed entries (below FixedCount) are always used and never counted.
  void AddRef(std::int32_t index) { incUse(index); }
  void Release(std::int32_t index) { decUse(index); }
  void MoveRef(std::int32_t from, std::int32_t to) {
    decUse(from);
    incUse(to);
  }
  /// MoveRef for two indices known to be inside the list (a remembered derivation's source and result):
  /// short enough to sit inline in the format setters.
  [[gnu::always_inline]] void MoveKnownRef(std::int32_t from, std::int32_t to) {
    TXLSObjectKeyEntry* e = m_entries.data();
    if (from >= m_fixedCount) {
      std::int32_t& uses = e[from].UseCount;
      if (uses > 0 && --uses == 0) --m_usedCount;
    }
    if (to >= m_fixedCount && ++e[to].UseCount == 1) ++m_usedCount;
  }
  bool IsUsed(std::int32_t index) const;
  void ResetRefs();
  std::int32_t UseCount(std::int32_t index) const;

  // Save preparation.
  std::uint16_t TargetVersion() const { return m_targetVersion; }
  void SetTargetVersion(std::uint16_t version) { m_targetVersion = version; }
  /// Maps every entry's converted key to the first index holding an equal converted key.
  void BuildUniqueIndex();
  /// Lays out the entries to write (fixed ones and those in use), sharing one written number between
  /// entries whose converted keys are equal. Throws plova::rt::Exception
  /// "CreateReferredList: Unique key not found!" / "CreateReferredList: ki > i!" on inconsistent tables.
  void CreateReferredList();
  void DropUniqueIndex();
  /// 1-based written position of an entry, 0 when it is not written (or index is outside the list).
  std::int32_t WrittenNumber(std::int32_t index) const;
  std::int32_t ReferredCount() const { return static_cast<std::int32_t>(m_referred.size()); }
  /// The i-th written entry (0-based), in written order.
  const TXLSObjectKeyEntry& Referred(std::int32_t i) const {
    return m_entries.at(static_cast<std::size_t>(m_referred.at(static_cast<std::size_t>(i))));
  }
  const TXLSObjectKeyEntry& Entry(std::int32_t index) const { return m_entries.at(static_cast<std::size_t>(index)); }

protected:
  /// The key an entry is written as for TargetVersion; a plain clone while TargetVersion is 0.
  virtual std::unique_ptr<THashtableKey> ConvertedKey(std::int32_t index) const;

private:
  // Inline: every cell format change moves a use.
  void incUse(std::int32_t index) {
    if (index < m_fixedCount || index >= Count()) return;
    if (++m_entries[static_cast<std::size_t>(index)].UseCount == 1) ++m_usedCount;
  }
  void decUse(std::int32_t index) {
    if (index < m_fixedCount || index >= Count()) return;
    std::int32_t& uses = m_entries[static_cast<std::size_t>(index)].UseCount;
    if (uses <= 0) return;  // a count never goes below 0
    if (--uses == 0) --m_usedCount;
  }
  std::int32_t append(std::unique_ptr<THashtableKey> key, std::uint32_t hashCode);

  std::unique_ptr<THashtableKey> m_defaultKey;
  std::int32_t m_fixedCount;
  std::vector<TXLSObjectKeyEntry> m_entries;
  THashtableInteger m_indexHash{false};
  std::int32_t m_usedCount = 0;
  std::uint16_t m_targetVersion = 0;
  std::unique_ptr<THashtableInteger> m_uniqueIndex;
  std::vector<std::int32_t> m_referred;  ///< entry indices in written order
};

}  // namespace plova::xls
