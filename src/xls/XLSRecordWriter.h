// Builds BIFF records one at a time: begin(number), little-endian values, end().
//
// end() fills in the data length and hands the record to AddRecord, which splits it into CONTINUE records
// past the record data limit and adds its size to the running size the caller keeps (the globals size or a
// worksheet's substream size). A record begun with a declared data length is checked against it, because a
// fixed-size record of the wrong length would shift every stream position after it.
#pragma once

#include "xls/XLSBlob.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace plova::xls {

class XLSRecordWriter {
public:
    /// A place reserved for a 32-bit value in the current record, filled in later with patch().
    struct PatchHandle {
        std::size_t offset = 0;
    };

    /// Writer appending to @p list and adding each record's size to @p runningSize.
    XLSRecordWriter(TXLSBlobList& list, int64_t& runningSize, std::size_t limit = kXLSRecordDataLimit);
    /// Writer that only builds records: use finish() to take each one.
    XLSRecordWriter();
    /// A list writer hands its record buffer on to the next list writer of the thread.
    ~XLSRecordWriter();
    XLSRecordWriter(const XLSRecordWriter&) = default;
    XLSRecordWriter& operator=(const XLSRecordWriter&) = default;
    XLSRecordWriter(XLSRecordWriter&&) noexcept = default;
    XLSRecordWriter& operator=(XLSRecordWriter&&) noexcept = default;

    /// Starts a record. With @p dataLength the record is fixed-size: end()/finish() check it and the buffer
    /// is allocated at exactly that size.
    XLSRecordWriter& begin(uint16_t number, std::optional<std::size_t> dataLength = std::nullopt);

    XLSRecordWriter& u8(uint8_t v) { m_blob.addByte(v); return *this; }
    XLSRecordWriter& u16(uint16_t v) { m_blob.addWord(v); return *this; }
    XLSRecordWriter& u32(uint32_t v) { m_blob.addDWord(v); return *this; }
    XLSRecordWriter& f64(double v) { m_blob.addDouble(v); return *this; }
    XLSRecordWriter& wide(std::u16string_view text) { m_blob.addWide(text); return *this; }
    XLSRecordWriter& ansi(std::string_view text) { m_blob.addAnsi(text); return *this; }
    XLSRecordWriter& bytes(const uint8_t* data, std::size_t size) { m_blob.addBytes(data, size); return *this; }
    XLSRecordWriter& zeros(std::size_t count) { m_blob.addZeros(count); return *this; }

    PatchHandle reserveU32();
    void patch(PatchHandle handle, uint32_t value);

    /// Data bytes written so far into the current record.
    std::size_t dataSize() const;

    /// Ends the record and appends it (with any CONTINUE records) to the list. @return 1.
    int end();
    /// Ends the record and returns it whole (header and data), not split.
    TXLSBlob finish();

private:
    void close();

    TXLSBlobList* m_list = nullptr;
    int64_t* m_runningSize = nullptr;
    std::size_t m_limit = kXLSRecordDataLimit;
    TXLSBlob m_blob;
    uint16_t m_number = 0;
    std::optional<std::size_t> m_declared;
    bool m_open = false;
};

} // namespace plova::xls
