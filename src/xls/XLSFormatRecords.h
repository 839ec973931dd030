// FONT, FORMAT, XF, STYLE and PALETTE records of the BIFF8 workbook globals.
//
// Each builder returns one complete record (header and data). They read the referred lists laid out by
// TXLSStyleXFs::PrepareForSave(0x0600), which must have run first; written indices come from there.
#pragma once

#include "xls/XLSBlob.h"

#include <cstdint>
#include <optional>

namespace plova::xls {

class TXLSColorManager;
class TXLSNumFormatList;
class TXLSStyleXFs;

inline constexpr uint16_t kXLSRecordFONT = 0x0031;
inline constexpr uint16_t kXLSRecordFORMAT = 0x041E;
inline constexpr uint16_t kXLSRecordXF = 0x00E0;
inline constexpr uint16_t kXLSRecordSTYLE = 0x0293;
inline constexpr uint16_t kXLSRecordPALETTE = 0x0092;

/// FONT for the @p i-th written font (0 .. Fonts().ReferredCount() - 1). A name longer than the 8-bit
/// length field allows is cut to 255 characters.
TXLSBlob FontRecord(const TXLSStyleXFs& xfs, int32_t i);

/// FORMAT for number-format @p index, or nothing when the workbook holds no own text there.
std::optional<TXLSBlob> FormatRecord(const TXLSNumFormatList& formats, int32_t index);

/// XF (data length 20) for the @p i-th written XF (0 .. ReferredCount() - 1).
TXLSBlob XFRecord(const TXLSStyleXFs& xfs, int32_t i);

/// STYLE for the @p i-th style entry, or nothing when its XF is not written.
std::optional<TXLSBlob> StyleRecord(const TXLSStyleXFs& xfs, int32_t i);

/// PALETTE (data length 226): the 56 colours of palette slots 8..63.
TXLSBlob PaletteRecord(const TXLSColorManager& palette);

} // namespace plova::xls
