#include "xls/XLSBlob.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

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

void TXLSBlobList::append(const uint8_t* data, std::size_t size)
{
    while (size > 0) {
        if (m_chunks.empty() || m_lastUsed == kChunkSize) {
            m_chunks.push_back(std::make_unique<uint8_t[]>(kChunkSize));
            m_lastUsed = 0;
        }
        const std::size_t n = std::min(size, kChunkSize - m_lastUsed);
        std::memcpy(m_chunks.back().get() + m_lastUsed, data, n);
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
        append(other.m_chunks[i].get(), used);
    }
}

int TXLSBlobList::write(TXLSByteSink& sink) const
{
    for (std::size_t i = 0; i < m_chunks.size(); ++i) {
        const std::size_t used = (i + 1 == m_chunks.size()) ? m_lastUsed : kChunkSize;
        if (used == 0)
            continue;
        if (sink.write(m_chunks[i].get(), used) != used)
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
        out.insert(out.end(), m_chunks[i].get(), m_chunks[i].get() + used);
    }
    return out;
}

void TXLSBlobList::release()
{
    m_chunks.clear();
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
