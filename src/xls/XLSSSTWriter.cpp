#include "xls/XLSSSTWriter.h"

#include "xls/XLSStringTable.h"

#include <algorithm>

namespace plova::xls {

namespace {

constexpr std::size_t kFirstPieceOverhead = 3; // character count (16 bits) and option byte
constexpr std::size_t kContinuedPieceOverhead = 1;
constexpr uint8_t kUncompressedUTF16 = 0x01;
constexpr std::size_t kExtSSTEntrySize = 8;

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

std::u16string_view cutToCountField(std::u16string_view text)
{
    if (text.size() <= kXLSMaxTextLength)
        return text;
    std::size_t n = kXLSMaxTextLength;
    if (isHighSurrogate(text[n - 1])) // keep a surrogate pair whole
        --n;
    return text.substr(0, n);
}

} // namespace

XLSSSTWriter::XLSSSTWriter(TXLSBlobList& out, int64_t streamPosition, uint32_t totalReferences,
                           uint32_t uniqueCount, std::size_t limit)
    : m_out(out), m_limit(limit), m_total(totalReferences), m_unique(uniqueCount), m_position(streamPosition),
      m_bucketSize(bucketSizeFor(uniqueCount))
{
}

void XLSSSTWriter::startRecord()
{
    m_record = TXLSBlob(m_limit + kXLSRecordHeaderSize);
    if (m_firstSST) {
        m_record.addWord(kXLSRecordSST);
        m_record.addWord(0);
        m_record.addDWord(m_total);
        m_record.addDWord(m_unique);
        m_firstSST = false;
    } else {
        m_record.addWord(kXLSContinueRecord);
        m_record.addWord(0);
    }
    m_position += static_cast<int64_t>(m_record.size());
    m_recordOpen = true;
}

void XLSSSTWriter::closeRecord()
{
    m_record.patchWord(2, static_cast<uint16_t>(m_record.size() - kXLSRecordHeaderSize));
    m_out.append(m_record);
    m_record.release();
    m_recordOpen = false;
}

void XLSSSTWriter::addExtSSTEntry()
{
    const std::size_t offsetInRecord = m_record.size();
    if (m_extOpen && m_extRecord.size() + kExtSSTEntrySize > m_limit + kXLSRecordHeaderSize) {
        m_extRecord.patchWord(2, static_cast<uint16_t>(m_extRecord.size() - kXLSRecordHeaderSize));
        m_extsst.append(m_extRecord);
        m_extRecord = TXLSBlob(m_limit + kXLSRecordHeaderSize);
        m_extRecord.addWord(kXLSContinueRecord);
        m_extRecord.addWord(0);
        m_extOpen = true;
    }
    if (!m_extOpen) {
        m_extRecord = TXLSBlob(m_limit + kXLSRecordHeaderSize);
        m_extRecord.addWord(kXLSRecordEXTSST);
        m_extRecord.addWord(0);
        m_extRecord.addWord(static_cast<uint16_t>(m_bucketSize));
        m_extOpen = true;
    }
    m_extRecord.addDWord(static_cast<uint32_t>(m_position));
    m_extRecord.addWord(static_cast<uint16_t>(offsetInRecord));
    m_extRecord.addWord(0);
}

void XLSSSTWriter::addText(std::u16string_view fullText)
{
    std::u16string_view text = cutToCountField(fullText);
    const uint32_t ordinal = m_ordinal++;
    bool firstPiece = true;
    for (;;) {
        if (!m_recordOpen)
            startRecord();
        const std::size_t overhead = firstPiece ? kFirstPieceOverhead : kContinuedPieceOverhead;
        const std::size_t n = text.size();
        if (overhead + 2 * n <= room()) {
            if (firstPiece && ordinal % m_bucketSize == 0)
                addExtSSTEntry();
            m_position += static_cast<int64_t>(overhead + 2 * n);
            if (firstPiece)
                m_record.addWord(static_cast<uint16_t>(n));
            m_record.addByte(kUncompressedUTF16);
            m_record.addWide(text);
            return;
        }
        if (firstPiece && room() < kFirstPieceOverhead + 2) {
            // Not even the count, the option byte and one character fit: start the text afresh.
            closeRecord();
            continue;
        }
        // A surrogate pair stays in one record: readers decode each record's piece on its own.
        std::size_t m = (room() - overhead) / 2;
        if (isHighSurrogate(text[m - 1]))
            --m;
        if (m == 0) { // only the first half of a pair would fit: start the text afresh
            closeRecord();
            continue;
        }
        if (firstPiece && ordinal % m_bucketSize == 0)
            addExtSSTEntry();
        m_position += static_cast<int64_t>(overhead + 2 * m);
        if (firstPiece)
            m_record.addWord(static_cast<uint16_t>(n));
        m_record.addByte(kUncompressedUTF16);
        m_record.addWide(text.substr(0, m));
        closeRecord();
        text.remove_prefix(m);
        firstPiece = false;
    }
}

void XLSSSTWriter::finish()
{
    if (m_recordOpen && m_record.size() > kXLSRecordHeaderSize)
        closeRecord();
    if (m_extOpen && m_extRecord.size() > kXLSRecordHeaderSize) {
        m_extRecord.patchWord(2, static_cast<uint16_t>(m_extRecord.size() - kXLSRecordHeaderSize));
        m_extsst.append(m_extRecord);
        m_extRecord.release();
        m_extOpen = false;
    }
    m_out.append(m_extsst);
    m_extsst.release();
}

int WriteSST(const TXLSStringTable& table, TXLSBlobList& front, int64_t streamPosition, std::size_t limit)
{
    if (table.UniqueCount() == 0)
        return 1;
    XLSSSTWriter writer(front, streamPosition, table.TotalReferences(), table.UniqueCount(), limit);
    table.ForEachInSSTOrder([&](const std::u16string& text) { writer.addText(text); });
    writer.finish();
    return 1;
}

} // namespace plova::xls
