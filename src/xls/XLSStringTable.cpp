#include "xls/XLSStringTable.h"

namespace plova::xls {

namespace {
const std::u16string kEmpty;
}

TXLSStringTable::TXLSStringTable() : m_buckets(8, 0) {}

TXLSStringTable::~TXLSStringTable() = default;

std::uint32_t TXLSStringTable::HashOf(std::u16string_view text) {
  std::uint32_t h = 0;
  for (char16_t c : text) h = h * 33u + c;
  return h + (h >> 5);
}

void TXLSStringTable::growHash() {
  const std::uint32_t newMask = m_mask * 2 + 1;
  std::vector<std::int32_t> buckets(newMask + 1, 0);
  for (std::int32_t head : m_buckets) {
    while (head) {
      TXLSStringEntry* e = entryAt(head);
      const std::int32_t next = e->NextInChain;
      std::int32_t& slot = buckets[e->Hash & newMask];
      e->NextInChain = slot;
      slot = head;
      head = next;
    }
  }
  m_buckets.swap(buckets);
  m_mask = newMask;
}

void TXLSStringTable::unlinkHash(std::int32_t index) {
  TXLSStringEntry* target = entryAt(index);
  std::int32_t* link = &m_buckets[target->Hash & m_mask];
  while (*link) {
    if (*link == index) {
      *link = target->NextInChain;
      target->NextInChain = 0;
      --m_hashCount;
      return;
    }
    link = &entryAt(*link)->NextInChain;
  }
}

std::int32_t TXLSStringTable::AddString(std::u16string_view text) {
  const std::uint32_t hash = HashOf(text);
  ++m_totalRefs;
  for (std::int32_t i = m_buckets[hash & m_mask]; i; ) {
    TXLSStringEntry* e = entryAt(i);
    if (e->Hash == hash && e->Text == text) {
      ++e->RefCount;
      return i;
    }
    i = e->NextInChain;
  }

  ++m_uniqueCount;
  std::int32_t index;
  if (!m_free.empty()) {
    index = m_free.back();  // the most recently freed index first
    m_free.pop_back();
    if (m_free.capacity() - m_free.size() >= 150) m_free.shrink_to_fit();
  } else {
    index = ++m_entryCount;
    if (index > AllocatedCount()) {
      if (m_blocks.size() == m_blocks.capacity()) m_blocks.reserve(m_blocks.size() + 100);
      m_blocks.push_back(std::make_unique<Block>());
    }
  }
  TXLSStringEntry* e = entryAt(index);
  e->Text.assign(text);
  e->RefCount = 1;
  e->Hash = hash;
  if (static_cast<std::uint32_t>(m_hashCount) > m_mask) growHash();
  std::int32_t& head = m_buckets[hash & m_mask];
  e->NextInChain = head;
  head = index;
  ++m_hashCount;
  return index;
}

void TXLSStringTable::ReleaseString(std::int32_t index) {
  if (index < 1 || index > m_entryCount) return;
  TXLSStringEntry* e = entryAt(index);
  // An entry without references is already free: releasing it again would free its index twice and let
  // two texts share it later, so such a release is ignored.
  if (e->RefCount <= 0) return;
  --m_totalRefs;
  if (--e->RefCount > 0) return;

  --m_uniqueCount;
  unlinkHash(index);
  std::u16string().swap(e->Text);
  if (index == m_entryCount) {
    --m_entryCount;
    while (AllocatedCount() >= m_entryCount + 150) m_blocks.pop_back();
    if (m_blocks.capacity() >= m_blocks.size() + 150) m_blocks.shrink_to_fit();
  } else {
    if (m_free.size() == m_free.capacity()) m_free.reserve(m_free.size() + 100);
    m_free.push_back(index);
  }
}

void TXLSStringTable::ReplaceString(std::int32_t oldIndex, std::int32_t newIndex) {
  // The new reference is taken before the old one goes, so replacing an index by itself keeps the entry.
  if (newIndex >= 1 && newIndex <= m_entryCount) {
    TXLSStringEntry* e = entryAt(newIndex);
    if (e->RefCount >= 1) {
      ++e->RefCount;
      ++m_totalRefs;
    }
  }
  if (oldIndex > 0) ReleaseString(oldIndex);
}

const std::u16string& TXLSStringTable::GetString(std::int32_t index) const {
  if (index < 1 || index > m_entryCount) return kEmpty;
  return entryAt(index)->Text;
}

std::int32_t TXLSStringTable::GetSSTIndex(std::int32_t index) const {
  if (index < 1 || index > m_entryCount) return -1;
  return entryAt(index)->SSTIndex;
}

std::int32_t TXLSStringTable::RefCount(std::int32_t index) const {
  if (index < 1 || index > m_entryCount) return 0;
  return entryAt(index)->RefCount;
}

void TXLSStringTable::NumberStrings() {
  std::int32_t next = 0;
  for (std::int32_t i = 1; i <= m_entryCount; ++i) {
    TXLSStringEntry* e = entryAt(i);
    e->SSTIndex = e->RefCount >= 1 ? next++ : -1;
  }
}

}  // namespace plova::xls
