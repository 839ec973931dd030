#include "xls/XLSRecordWriter.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

namespace plova::xls {

namespace {

// Writers appending to a list are made per record or per small group of records (one per cell run of a
// worksheet), so the buffer of the last one is kept per thread and taken by the next instead of allocating
// and freeing a buffer for every record. Buffers past this size (a long string table record) are freed.
constexpr std::size_t kSpareBufferLimit = 64 * 1024;
thread_local TXLSBlob t_spareBuffer;

} // namespace

XLSRecordWriter::XLSRecordWriter(TXLSBlobList& list, int64_t& runningSize, std::size_t limit)
    : m_list(&list), m_runningSize(&runningSize), m_limit(limit)
{
}

XLSRecordWriter::XLSRecordWriter() = default;

XLSRecordWriter::~XLSRecordWriter()
{
    if (m_list != nullptr && m_blob.capacity() > t_spareBuffer.capacity() &&
        m_blob.capacity() <= kSpareBufferLimit)
        std::swap(m_blob, t_spareBuffer);
}

XLSRecordWriter& XLSRecordWriter::begin(uint16_t number, std::optional<std::size_t> dataLength)
{
    if (m_open)
        throw std::logic_error("XLSRecordWriter::begin while a record is open");
    if (m_list != nullptr) {
        if (m_blob.capacity() == 0)
            std::swap(m_blob, t_spareBuffer);
        m_blob.reuse(kXLSRecordHeaderSize + dataLength.value_or(0));
    } else {
        m_blob = TXLSBlob(kXLSRecordHeaderSize + dataLength.value_or(0));
    }
    m_number = number;
    m_declared = dataLength;
    m_open = true;
    m_blob.addWord(number);
    m_blob.addWord(0); // data length, filled in by close()
    return *this;
}

XLSRecordWriter::PatchHandle XLSRecordWriter::reserveU32()
{
    PatchHandle h{m_blob.size()};
    m_blob.addDWord(0);
    return h;
}

void XLSRecordWriter::patch(PatchHandle handle, uint32_t value)
{
    m_blob.patchDWord(handle.offset, value);
}

std::size_t XLSRecordWriter::dataSize() const
{
    return m_open ? m_blob.size() - kXLSRecordHeaderSize : 0;
}

void XLSRecordWriter::close()
{
    if (!m_open)
        throw std::logic_error("XLSRecordWriter: no record open");
    const std::size_t length = m_blob.size() - kXLSRecordHeaderSize;
    if (m_declared && *m_declared != length) {
        char text[120];
        std::snprintf(text, sizeof text, "record 0x%04X: %zu data bytes written, %zu declared", m_number, length,
                      *m_declared);
        m_open = false;
        throw std::logic_error(text);
    }
    // A length above 65535 only occurs before AddRecord splits the record; the split rewrites every header.
    m_blob.patchWord(2, static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : length));
    m_open = false;
}

int XLSRecordWriter::end()
{
    if (m_list == nullptr)
        throw std::logic_error("XLSRecordWriter::end without a list; use finish()");
    close();
    const int result = AddRecord(*m_list, m_blob, *m_runningSize, m_limit);
    if (m_blob.capacity() > kSpareBufferLimit)
        m_blob.release();
    else
        m_blob.reuse(0);
    return result;
}

TXLSBlob XLSRecordWriter::finish()
{
    close();
    TXLSBlob out = std::move(m_blob);
    m_blob = TXLSBlob();
    return out;
}

} // namespace plova::xls
