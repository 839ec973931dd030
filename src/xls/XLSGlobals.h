// The workbook globals substream of a BIFF8 file: BOF .. RECALCID, SST/EXTSST and the BOUNDSHEET records
// in the front list; SUPBOOK, EXTERNSHEET, MSODRAWINGGROUP and EOF in the back list.
#pragma once

#include "xls/XLSBlob.h"

#include <cstdint>
#include <vector>

namespace plova::xls {

class TXLSWorkbook;

/// Adds the front globals records (BOF through RECALCID, then SST and EXTSST when any text is in use)
/// and the back globals records to the two lists. The format tables must be prepared for BIFF8 and the
/// strings numbered. @p running is the running globals size (the SST's stream position is taken from it).
/// @return 1, or the first failure.
int BuildGlobals(TXLSWorkbook& book, TXLSBlobList& front, TXLSBlobList& back, int64_t& running,
                 uint16_t selectedSheets);

/// Size of a BOUNDSHEET record (header included) for a sheet name of @p nameLength characters.
inline int64_t BoundSheetSize(std::size_t nameLength) { return 12 + 2 * int64_t(nameLength); }

/// Appends one BOUNDSHEET per worksheet, in sheet order, carrying @p bofPositions. @return 1.
int AddBoundSheets(TXLSWorkbook& book, const std::vector<int64_t>& bofPositions, TXLSBlobList& front,
                   int64_t& running);

} // namespace plova::xls
