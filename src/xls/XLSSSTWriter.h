// Writes the shared string table as SST (with CONTINUE) and EXTSST records.
//
// The SST record is split by its own rule, not by AddRecord's plain byte cut: a text is never split inside
// a UTF-16 unit, every piece that opens a CONTINUE record starts with the option byte again, and the
// character count stands only once, at the start of the text. A text whose count and first character no
// longer fit (fewer than 5 bytes of room) starts in a new CONTINUE record. EXTSST indexes the first text of
// every bucket by its absolute stream position and its offset inside its record. A bucket holds 8 texts;
// past 1023 texts it grows so that there are never more than 128 buckets, as the BIFF8 format requires
// (strings per bucket = max(unique / 128 + 1, 8)).
#pragma once

#include "xls/XLSBlob.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plova::xls {

class TXLSStringTable;

/// Record numbers.
inline constexpr uint16_t kXLSRecordSST = 0x00FC;
inline constexpr uint16_t kXLSRecordEXTSST = 0x00FF;

/// A 16-bit character count limits a text to 65535 UTF-16 units; longer texts are cut to that length
/// (one unit less when the cut would leave half of a surrogate pair).
inline constexpr std::size_t kXLSMaxTextLength = 65535;

/// Builds SST/CONTINUE/EXTSST records text by text into a record list.
class XLSSSTWriter {
public:
    /// Texts per EXTSST bucket for tables of fewer than 1024 texts.
    static constexpr uint32_t kBucketSize = 8;
    /// Texts per EXTSST bucket for a table of @p uniqueCount texts.
    static uint32_t bucketSizeFor(uint32_t uniqueCount)
    {
        return uniqueCount / 128 + 1 > kBucketSize ? uniqueCount / 128 + 1 : kBucketSize;
    }

    /// @param out the list the records are appended to (the front globals list).
    /// @param streamPosition absolute position in the workbook stream at which the SST record begins.
    /// @param totalReferences, uniqueCount the SST record's two counts.
    /// @param limit the record data limit.
    XLSSSTWriter(TXLSBlobList& out, int64_t streamPosition, uint32_t totalReferences, uint32_t uniqueCount,
                 std::size_t limit = kXLSRecordDataLimit);

    /// Writes the next text (cut to kXLSMaxTextLength units).
    void addText(std::u16string_view text);
    /// Closes the last record and appends the EXTSST record(s). Nothing at all is written without a text.
    void finish();

    /// Absolute stream position just after what has been written so far.
    int64_t position() const { return m_position; }

private:
    void startRecord();
    void closeRecord();
    void addExtSSTEntry();
    std::size_t room() const { return m_limit + kXLSRecordHeaderSize - m_record.size(); }

    TXLSBlobList& m_out;
    std::size_t m_limit;
    uint32_t m_total;
    uint32_t m_unique;
    int64_t m_position;
    uint32_t m_bucketSize;
    uint32_t m_ordinal = 0;
    bool m_firstSST = true;
    bool m_recordOpen = false;
    TXLSBlob m_record;
    TXLSBlobList m_extsst;
    TXLSBlob m_extRecord;
    bool m_extOpen = false;
};

/// Writes the strings in use of @p table (numbered by NumberStrings) as SST, CONTINUE and EXTSST records
/// into @p front. Writes nothing when no string is in use. @return 1.
int WriteSST(const TXLSStringTable& table, TXLSBlobList& front, int64_t streamPosition,
             std::size_t limit = kXLSRecordDataLimit);

} // namespace plova::xls
