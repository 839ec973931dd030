#include "xls/XLSHash.h"

#include "runtime/Exceptions.h"

namespace plova::xls {

// ---- THashtable ------------------------------------------------------------------------------------

THashtable::THashtable(bool ownsKeys) : m_buckets(8, nullptr), m_owns(ownsKeys) {}

THashtable::~THashtable() { Clear(); }

void THashtable::Clear() {
  for (THashtableEntry*& head : m_buckets) {
    while (head) {
      THashtableEntry* next = head->Next;
      if (m_owns) delete head->Key;
      delete head;
      head = next;
    }
  }
  m_count = 0;
}

THashtableEntry* THashtable::Find(const THashtableKey& key) const { return Find(key, key.HashCode()); }

THashtableEntry* THashtable::Find(const THashtableKey& key, std::uint32_t hashCode) const {
  for (THashtableEntry* e = m_buckets[hashCode & m_mask]; e; e = e->Next)
    if (e->HashCode == hashCode && e->Key->Equals(&key)) return e;
  return nullptr;
}

void THashtable::Grow() {
  const std::uint32_t newMask = m_mask * 2 + 1;
  std::vector<THashtableEntry*> buckets(newMask + 1, nullptr);
  for (THashtableEntry* head : m_buckets) {
    while (head) {
      THashtableEntry* next = head->Next;
      THashtableEntry*& slot = buckets[head->HashCode & newMask];
      head->Next = slot;
      slot = head;
      head = next;
    }
  }
  m_buckets.swap(buckets);
  m_mask = newMask;
}

THashtableEntry* THashtable::InsertNew(THashtableKey* key, std::uint32_t hashCode) {
  if (static_cast<std::uint32_t>(m_count) > m_mask) Grow();
  auto* e = new THashtableEntry;
  e->HashCode = hashCode;
  e->Key = key;
  THashtableEntry*& head = m_buckets[hashCode & m_mask];
  e->Next = head;
  head = e;
  ++m_count;
  return e;
}

bool THashtable::RemoveKeyObject(const THashtableKey* key) {
  THashtableEntry** link = &m_buckets[key->HashCode() & m_mask];
  for (; *link; link = &(*link)->Next) {
    if ((*link)->Key == key) {
      THashtableEntry* e = *link;
      *link = e->Next;
      if (m_owns) delete e->Key;
      delete e;
      --m_count;
      return true;
    }
  }
  return false;
}

// ---- THashtableInteger -----------------------------------------------------------------------------

bool THashtableInteger::Put(THashtableKey* key, std::int32_t value) {
  const std::uint32_t hash = key->HashCode();
  if (Find(*key, hash)) {
    if (OwnsKeys()) delete key;
    return false;
  }
  InsertNew(key, hash)->Value = value;
  return true;
}

std::int32_t THashtableInteger::Get(const THashtableKey& key) const {
  const THashtableEntry* e = Find(key);
  return e ? e->Value : -1;
}

// ---- TXLSObjectKeyList -----------------------------------------------------------------------------

TXLSObjectKeyList::TXLSObjectKeyList(std::unique_ptr<THashtableKey> defaultKey, std::int32_t fixedCount)
    : m_defaultKey(std::move(defaultKey)), m_fixedCount(fixedCount) {}

TXLSObjectKeyList::~TXLSObjectKeyList() = default;

std::int32_t TXLSObjectKeyList::append(std::unique_ptr<THashtableKey> key, std::uint32_t hashCode) {
  (void)hashCode;
  const std::int32_t index = Count();
  if (m_entries.size() == m_entries.capacity()) m_entries.reserve(m_entries.size() + 50);  // steps of 50
  TXLSObjectKeyEntry& entry = m_entries.emplace_back();
  entry.Index = index;
  entry.Key = std::move(key);
  m_indexHash.Put(entry.Key.get(), index);  // the key object itself never moves
  return index;
}

std::int32_t TXLSObjectKeyList::Put(std::int32_t index, const THashtableKey& key) {
  if (index >= 0 && index < Count() && m_entries[static_cast<std::size_t>(index)].Key->Equals(&key)) return index;
  const std::uint32_t hash = key.HashCode();
  if (const THashtableEntry* e = m_indexHash.Find(key, hash)) {
    MoveRef(index, e->Value);
    return e->Value;
  }
  const std::int32_t added = append(key.Clone(), hash);
  incUse(added);
  decUse(index);
  return added;
}

std::int32_t TXLSObjectKeyList::Put(std::int32_t index, std::unique_ptr<THashtableKey> key) {
  if (index >= 0 && index < Count() && m_entries[static_cast<std::size_t>(index)].Key->Equals(key.get())) return index;
  const std::uint32_t hash = key->HashCode();
  if (const THashtableEntry* e = m_indexHash.Find(*key, hash)) {
    MoveRef(index, e->Value);
    return e->Value;
  }
  const std::int32_t added = append(std::move(key), hash);
  incUse(added);
  decUse(index);
  return added;
}

void TXLSObjectKeyList::SetAt(std::int32_t index, std::unique_ptr<THashtableKey> key) {
  if (index < 0 || index > Count()) return;
  if (index == Count()) {
    append(std::move(key), 0);
    return;
  }
  TXLSObjectKeyEntry& entry = m_entries[static_cast<std::size_t>(index)];
  m_indexHash.RemoveKeyObject(entry.Key.get());
  entry.Key = std::move(key);
  m_indexHash.Put(entry.Key.get(), index);
}

bool TXLSObjectKeyList::IsUsed(std::int32_t index) const {
  if (index < 0 || index >= Count()) return false;
  return index < m_fixedCount || m_entries[static_cast<std::size_t>(index)].UseCount >= 1;
}

void TXLSObjectKeyList::ResetRefs() {
  for (auto& e : m_entries) e.UseCount = 0;
  m_usedCount = 0;
}

std::int32_t TXLSObjectKeyList::UseCount(std::int32_t index) const {
  if (index < 0 || index >= Count()) return 0;
  return m_entries[static_cast<std::size_t>(index)].UseCount;
}

std::unique_ptr<THashtableKey> TXLSObjectKeyList::ConvertedKey(std::int32_t index) const {
  return Get(index).Clone();
}

void TXLSObjectKeyList::BuildUniqueIndex() {
  m_uniqueIndex = std::make_unique<THashtableInteger>(true);
  for (std::int32_t i = 0; i < Count(); ++i) m_uniqueIndex->Put(ConvertedKey(i).release(), i);
}

void TXLSObjectKeyList::CreateReferredList() {
  m_referred.clear();
  // Which entry placed each converted key (by the index the unique index maps it to).
  std::vector<std::int32_t> placedBy(m_entries.size(), -1);
  std::int32_t n = 1;
  for (std::int32_t j = 0; j < Count(); ++j) {
    TXLSObjectKeyEntry& entry = m_entries[static_cast<std::size_t>(j)];
    const bool fixed = j < m_fixedCount;
    if (!fixed && entry.UseCount <= 0) {
      entry.WrittenNumber = 0;
      continue;
    }
    if (m_targetVersion == 0 || !m_uniqueIndex) {
      entry.WrittenNumber = n++;
      m_referred.push_back(j);
      continue;
    }
    const std::int32_t ki = m_uniqueIndex->Get(*ConvertedKey(j));
    if (ki < 0) throw rt::Exception("CreateReferredList: Unique key not found!");
    if (ki > j) throw rt::Exception("CreateReferredList: ki > i!");
    std::int32_t& placer = placedBy[static_cast<std::size_t>(ki)];
    if (placer < 0 || fixed) {
      entry.WrittenNumber = n++;
      m_referred.push_back(j);
      if (placer < 0) placer = j;
    } else {
      entry.WrittenNumber = m_entries[static_cast<std::size_t>(placer)].WrittenNumber;
    }
  }
}

void TXLSObjectKeyList::DropUniqueIndex() { m_uniqueIndex.reset(); }

std::int32_t TXLSObjectKeyList::WrittenNumber(std::int32_t index) const {
  if (index < 0 || index >= Count()) return 0;
  return m_entries[static_cast<std::size_t>(index)].WrittenNumber;
}

}  // namespace plova::xls
