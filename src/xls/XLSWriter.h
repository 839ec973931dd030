// Saving a workbook as an Excel 97-2003 file: a compound file whose root holds the stream "Workbook" with
// the BIFF8 record stream (globals substream, then one substream per worksheet, padded to 512 bytes).
//
// Results: 1 success; -1 the file name is empty after trimming spaces and control characters, the format
// code is not BIFF8, or the stream could not be built or written; -2 the file cannot be created at the
// path; -3 the in-memory compound file cannot be created; -4 (Save) no file name to save under again.
//
// A file is written under a temporary name in the target's folder and renamed over the target only when
// the whole stream has been written, so a failed save leaves an existing file as it was.
#pragma once

#include "xls/XLSBlob.h"

#include <string>

namespace plova::platform {
class CompoundFile;
}

namespace plova::xls {

class TXLSWorkbook;

/// The format code of Excel 97-2003 (BIFF8) files, the only one this writer produces.
inline constexpr int kXLSFormatBIFF8 = 2;

/// Saves @p book to @p fileName. @p format: 2, or -1 / 56 (the model's names for Excel 97-2003).
/// Remembers the file name (when the file could be created) and the format code for SaveWorkbook.
int SaveWorkbookAs(TXLSWorkbook& book, const std::string& fileName, int format = kXLSFormatBIFF8);

/// Builds the compound file in memory and sends its bytes to @p out.
int SaveWorkbookAs(TXLSWorkbook& book, TXLSByteSink& out, int format = kXLSFormatBIFF8);

/// Saves again under the remembered file name with the remembered format code; -4 when there is none.
int SaveWorkbook(TXLSWorkbook& book);

/// Writes the BIFF8 stream "Workbook" of @p book into @p storage (which is neither committed nor
/// released). @return 1 or -1.
int SaveBiff(TXLSWorkbook& book, platform::CompoundFile& storage);

} // namespace plova::xls
