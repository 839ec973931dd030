#include "xls/XLSWriter.h"

#include "platform/CompoundFile.h"
#include "xls/XLSGlobals.h"
#include "xls/XLSSheetWriter.h"
#include "xls/XLSWorkbook.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace plova::xls {

namespace {

constexpr uint16_t kBIFF8Version = 0x0600;
constexpr std::size_t kStreamPadding = 512; // the stream length is a whole number of sectors

// What a workbook remembers between saves: the file name it was saved under and the last format code.
// Kept beside the workbook (keyed by its control block, so a new workbook at the same address never
// inherits an old one's name) because only the writer uses them.
struct SaveState {
    std::string fileName;
    bool hasFileName = false;
    int formatCode = kXLSFormatBIFF8;
};

std::mutex g_stateLock;
std::map<std::weak_ptr<const TXLSWorkbook>, SaveState, std::owner_less<>> g_states;

SaveState& stateOf(const TXLSWorkbook& book)
{
    std::lock_guard lock(g_stateLock);
    std::erase_if(g_states, [](const auto& kv) { return kv.first.expired(); });
    return g_states[book.weak_from_this()];
}

int normaliseFormat(int format)
{
    if (format == xlsFormatDefault || format == xlsFormatExcel97)
        return kXLSFormatBIFF8;
    return format;
}

bool blankAfterTrim(const std::string& s)
{
    for (unsigned char c : s)
        if (c > ' ')
            return false;
    return true;
}

class CompoundSink final : public TXLSByteSink {
public:
    explicit CompoundSink(platform::CompoundStream& s) : m_stream(s) {}
    std::size_t write(const void* data, std::size_t size) override { return m_stream.write(data, size); }

private:
    platform::CompoundStream& m_stream;
};

} // namespace

int SaveBiff(TXLSWorkbook& book, platform::CompoundFile& storage)
{
    // Every record list of this save draws its chunks from one pool, freed when the save ends.
    TXLSChunkPoolScope chunkPool;
    TXLSBlobList front, back;
    int64_t running = 0;

    TXLSWorkSheets& sheets = book.WorkSheets();
    if (sheets.Count() == 0)
        sheets.Add();
    if (sheets.Count() == 0)
        return -1;

    uint16_t selected = 0;
    for (int i = 0; i < sheets.Count(); ++i)
        if (sheets.Sheet(i).Selected())
            ++selected;

    book.XFs().PrepareForSave(kBIFF8Version);
    book.Strings().NumberStrings();

    if (int r = BuildGlobals(book, front, back, running, selected); r != 1)
        return r;

    // Lay out the worksheets: every BOF position is known before anything is written. The globals need
    // the size of every sheet but the last, so the last sheet is built only once the others are written
    // and their records freed.
    int64_t position = int64_t(front.size() + back.size());
    for (int i = 0; i < sheets.Count(); ++i)
        position += BoundSheetSize(sheets.Sheet(i).Name().substr(0, 255).size());
    std::vector<std::unique_ptr<XLSSheetWriter>> writers;
    std::vector<int64_t> bofPositions;
    for (int i = 0; i < sheets.Count(); ++i) {
        auto w = std::make_unique<XLSSheetWriter>(sheets.Sheet(i), position);
        bofPositions.push_back(position);
        if (i + 1 < sheets.Count()) {
            if (int r = w->build(); r != 1)
                return r < 0 ? -1 : r;
            position += w->size();
        }
        writers.push_back(std::move(w));
    }
    if (AddBoundSheets(book, bofPositions, front, running) != 1)
        return -1;

    platform::CompoundStream* stream = storage.createStream(u"Workbook");
    if (stream == nullptr)
        return -1;
    CompoundSink sink(*stream);
    if (front.write(sink) != 1 || back.write(sink) != 1)
        return -1;
    front.release();
    back.release();
    for (std::size_t i = 0; i < writers.size(); ++i) {
        XLSSheetWriter& w = *writers[i];
        if (i + 1 == writers.size()) {
            if (int r = w.build(); r != 1)
                return r < 0 ? -1 : r; // nothing is committed: a file being replaced stays as it was
        }
        if (w.write(sink) != 1)
            return -1;
        w.release();
    }
    const uint64_t p = stream->position();
    const std::size_t pad = (kStreamPadding - p % kStreamPadding) % kStreamPadding;
    if (pad != 0) {
        const std::vector<uint8_t> zeros(pad, 0);
        if (stream->write(zeros.data(), pad) != pad)
            return -1;
    }
    return 1;
}

int SaveWorkbookAs(TXLSWorkbook& book, const std::string& fileName, int format)
{
    SaveState& state = stateOf(book);
    const int code = normaliseFormat(format);
    state.formatCode = code;
    if (blankAfterTrim(fileName))
        return -1;
    if (code != kXLSFormatBIFF8)
        return -1; // other outputs (BIFF5, HTML, text, Office Open XML) are not produced by this writer

    auto storage = platform::CompoundFile::createFile(fileName);
    if (!storage)
        return -2;
    state.fileName = fileName;
    state.hasFileName = true;

    int result = SaveBiff(book, *storage);
    if (result == 1 && !storage->commit())
        result = -1;
    storage->release(); // without a commit the target is left as it was
    return result == 1 ? 1 : -1;
}

int SaveWorkbookAs(TXLSWorkbook& book, TXLSByteSink& out, int format)
{
    SaveState& state = stateOf(book);
    const int code = normaliseFormat(format);
    state.formatCode = code;
    if (code != kXLSFormatBIFF8)
        return -1;

    auto storage = platform::CompoundFile::createInMemory();
    if (!storage)
        return -3;
    int result = SaveBiff(book, *storage);
    if (result == 1 && !storage->commit())
        result = -1;
    if (result == 1) {
        const auto& image = storage->image();
        if (out.write(image.data(), image.size()) != image.size())
            result = -1;
    }
    storage->release();
    return result == 1 ? 1 : -1;
}

int SaveWorkbook(TXLSWorkbook& book)
{
    SaveState state = stateOf(book);
    const int code = state.formatCode;
    if (!state.hasFileName || (code != 1 && code != 2 && code != 3 && code != 9))
        return -4;
    return SaveWorkbookAs(book, state.fileName, code);
}

int IXLSWorkBook::SaveAs(const std::string& fileName, int format)
{
    return SaveWorkbookAs(Workbook(), fileName, format);
}

int IXLSWorkBook::Save()
{
    return SaveWorkbook(Workbook());
}

} // namespace plova::xls
