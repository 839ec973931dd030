#include "xls/XLSGlobals.h"

#include "xls/XLSFormatRecords.h"
#include "xls/XLSRecordWriter.h"
#include "xls/XLSSSTWriter.h"
#include "xls/XLSSheetWriter.h"
#include "xls/XLSWorkbook.h"

#include <algorithm>

namespace plova::xls {

namespace {

// Record numbers of the globals (BIFF8).
constexpr uint16_t kCODEPAGE = 0x0042, kDSF = 0x0161, kWINDOW1 = 0x003D, kBACKUP = 0x0040, kDATEMODE = 0x0022,
                   kPRECISION = 0x000E, kREFMODE = 0x000F, kFNGROUPCOUNT = 0x009C, kBOOKBOOL = 0x00DA,
                   kCOUNTRY = 0x008C, kRECALCID = 0x01C1, kBOUNDSHEET = 0x0085, kSUPBOOK = 0x01AE,
                   kEXTERNSHEET = 0x0017, kMSODRAWINGGROUP = 0x00EB;

constexpr uint16_t kCodePageUTF16 = 1200;
constexpr uint16_t kBuiltinFunctionGroups = 14;
constexpr uint16_t kOwnWorkbookMarker = 0x0401; // SUPBOOK: references inside this workbook

int addRecord(TXLSBlobList& list, int64_t& running, TXLSBlob blob)
{
    return AddRecord(list, blob, running);
}

int buildFront(TXLSWorkbook& book, TXLSBlobList& front, int64_t& running, uint16_t selectedSheets)
{
    XLSRecordWriter w(front, running);
    WriteBOF(w, kXLSBOFGlobals);
    w.begin(kCODEPAGE, 2).u16(kCodePageUTF16).end();
    w.begin(kDSF, 2).u16(0).end();

    const TXLSWorkSheets& sheets = book.WorkSheets();
    const auto* active = dynamic_cast<const TXLSWorksheet*>(sheets.ActiveSheet());
    const int activeIndex = active ? std::max(sheets.IndexOf(active), 0) : 0;
    w.begin(kWINDOW1, 18);
    w.u16(0).u16(0).u16(9660).u16(5490); // position and size in twips
    w.u16(0x0038);                       // horizontal and vertical scroll bars, sheet tabs
    w.u16(uint16_t(activeIndex));
    w.u16(0);                            // first visible tab
    w.u16(selectedSheets);
    w.u16(600);                          // tab bar width, per mille of the window
    w.end();

    w.begin(kBACKUP, 2).u16(0).end();
    w.begin(kDATEMODE, 2).u16(book.Date1904() ? 1 : 0).end();
    w.begin(kPRECISION, 2).u16(1).end();
    w.begin(kREFMODE, 2).u16(1).end();
    w.begin(kFNGROUPCOUNT, 2).u16(kBuiltinFunctionGroups).end();
    // The model offers no workbook protection: no PROTECT and PASSWORD records.
    w.begin(kBOOKBOOL, 2).u16(0).end();

    const TXLSStyleXFs& xfs = book.XFs();
    for (int32_t i = 0; i < xfs.Fonts().ReferredCount(); ++i)
        addRecord(front, running, FontRecord(xfs, i));
    for (int32_t i = 0; i < xfs.NumFormats().NextFreeIndex(); ++i)
        if (auto rec = FormatRecord(xfs.NumFormats(), i))
            addRecord(front, running, std::move(*rec));
    for (int32_t i = 0; i < xfs.ReferredCount(); ++i)
        addRecord(front, running, XFRecord(xfs, i));
    for (int32_t i = 0; i < xfs.Styles().Count(); ++i)
        if (auto rec = StyleRecord(xfs, i))
            addRecord(front, running, std::move(*rec));
    addRecord(front, running, PaletteRecord(book.Palette()));

    w.begin(kCOUNTRY, 4).u16(1).u16(1).end();
    w.begin(kRECALCID, 8).u16(kRECALCID).u16(0).u32(0x00FFFFFF).end();

    if (book.Strings().UniqueCount() > 0) {
        const std::size_t before = front.size();
        const int r = WriteSST(book.Strings(), front, running);
        running += int64_t(front.size() - before);
        if (r != 1)
            return r;
    }
    return 1;
}

int buildBack(TXLSWorkbook& book, TXLSBlobList& back, int64_t& running)
{
    XLSRecordWriter w(back, running);
    w.begin(kSUPBOOK, 4).u16(uint16_t(book.WorkSheets().Count())).u16(kOwnWorkbookMarker).end();
    // The model keeps no 3-D sheet references (no formulas, no names): EXTERNSHEET with count 0.
    w.begin(kEXTERNSHEET, 2).u16(0).end();

    // OfficeArt drawing-group container of a workbook without drawing objects: an empty property table and
    // the split-menu colours.
    w.begin(kMSODRAWINGGROUP, 40);
    w.u16(0x000F).u16(0xF000).u32(32);  // container: version 15, instance 0
    w.u16(0x0003).u16(0xF00B).u32(0);   // property table: version 3, no properties
    w.u16(0x0040).u16(0xF11E).u32(16);  // split-menu colours: version 0, instance 4
    w.u32(0x0800000D).u32(0x0800000C).u32(0x08000017).u32(0x100000F7);
    w.end();

    w.begin(biff::EOFRecord, 0);
    return w.end();
}

} // namespace

int BuildGlobals(TXLSWorkbook& book, TXLSBlobList& front, TXLSBlobList& back, int64_t& running,
                 uint16_t selectedSheets)
{
    int r = buildFront(book, front, running, selectedSheets);
    if (r == 1)
        r = buildBack(book, back, running);
    return r;
}

int AddBoundSheets(TXLSWorkbook& book, const std::vector<int64_t>& bofPositions, TXLSBlobList& front,
                   int64_t& running)
{
    XLSRecordWriter w(front, running);
    const TXLSWorkSheets& sheets = book.WorkSheets();
    for (int i = 0; i < sheets.Count(); ++i) {
        const TXLSWorksheet& sheet = sheets.Sheet(i);
        const std::u16string name = sheet.Name().substr(0, 255);
        w.begin(kBOUNDSHEET, 8 + 2 * name.size());
        w.u32(uint32_t(bofPositions.at(std::size_t(i))));
        w.u8(sheet.Visible() ? 0 : 1); // visibility: 0 visible, 1 hidden
        w.u8(0);                        // a worksheet
        w.u8(uint8_t(name.size())).u8(1).wide(name);
        if (int r = w.end(); r != 1)
            return r;
    }
    return 1;
}

} // namespace plova::xls
