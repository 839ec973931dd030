// Helpers of the writer tests: a compound file that keeps the "Workbook" stream in memory, a record
// walker over a BIFF stream, and the runner of the independent reader scripts in tests/support.
#pragma once

#include "platform/CompoundFile.h"
#include "runtime/Variant.h"
#include "xls/XLSWorkbook.h"
#include "xls/XLSWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace plova::xls::testing_support {

/// A compound file that only captures the bytes of its stream; writes fail after @p failAfter bytes.
class CapturedStorage final : public platform::CompoundFile {
public:
    explicit CapturedStorage(std::size_t failAfter = SIZE_MAX) : m_stream(*this, failAfter) {}
    platform::CompoundStream* createStream(const std::u16string& name) override
    {
        if (refuseStream)
            return nullptr;
        streamName = name;
        ++streamsCreated;
        return &m_stream;
    }
    bool commit() override { return true; }
    void release() override {}
    const std::vector<std::uint8_t>& image() const override { return bytes; }

    std::vector<std::uint8_t> bytes;
    std::u16string streamName;
    int streamsCreated = 0;
    bool refuseStream = false;

private:
    class Stream final : public platform::CompoundStream {
    public:
        Stream(CapturedStorage& owner, std::size_t failAfter) : m_owner(owner), m_failAfter(failAfter) {}
        std::size_t write(const void* data, std::size_t size) override
        {
            auto& b = m_owner.bytes;
            const std::size_t n = std::min(size, m_failAfter - std::min(m_failAfter, b.size()));
            b.insert(b.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
            return n;
        }
        std::uint64_t position() const override { return m_owner.bytes.size(); }

    private:
        CapturedStorage& m_owner;
        std::size_t m_failAfter;
    };
    Stream m_stream;
};

struct Rec {
    uint16_t number = 0;
    std::vector<uint8_t> data;
    int64_t pos = 0; // absolute position of the header

    uint16_t u16(std::size_t at) const { return uint16_t(data.at(at) | data.at(at + 1) << 8); }
    uint32_t u32(std::size_t at) const { return u16(at) | uint32_t(u16(at + 2)) << 16; }
    double f64(std::size_t at) const
    {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = v << 8 | data.at(at + std::size_t(i));
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    }
    std::size_t size() const { return 4 + data.size(); }
};

/// The records of a BIFF stream up to the EOF of the last of @p substreams substreams (the padding after
/// it is not records).
inline std::vector<Rec> parseStream(const std::vector<uint8_t>& bytes, int substreams)
{
    std::vector<Rec> out;
    std::size_t at = 0;
    int eofs = 0;
    while (at + 4 <= bytes.size() && eofs < substreams) {
        Rec r;
        r.number = uint16_t(bytes[at] | bytes[at + 1] << 8);
        const std::size_t len = std::size_t(bytes[at + 2] | bytes[at + 3] << 8);
        if (at + 4 + len > bytes.size()) {
            ADD_FAILURE() << "record at " << at << " runs past the stream";
            break;
        }
        r.data.assign(bytes.begin() + long(at) + 4, bytes.begin() + long(at + 4 + len));
        r.pos = int64_t(at);
        if (r.number == 0x000A)
            ++eofs;
        out.push_back(std::move(r));
        at += 4 + len;
    }
    return out;
}

inline std::vector<std::string> runScript(const std::string& script, const std::filesystem::path& file);
inline std::vector<std::string> linesStarting(const std::vector<std::string>& lines, const std::string& prefix);

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "plova-writer-XXXXXX").string();
        m_path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

/// The BIFF stream of @p book as SaveBiff writes it. The workbook is also saved as a file and must open in
/// xlrd without any complaint.
inline std::vector<uint8_t> biffStream(TXLSWorkbook& book)
{
    CapturedStorage storage;
    EXPECT_EQ(SaveBiff(book, storage), 1);
    EXPECT_EQ(storage.streamName, u"Workbook");

    TempDir dir;
    const auto file = dir.path() / "book.xls";
    EXPECT_EQ(SaveWorkbookAs(book, file.string()), 1);
    const auto lines = runScript("xls_read.py", file);
    EXPECT_EQ(linesStarting(lines, "book ").size(), 1u) << (lines.empty() ? "no output" : lines[0]);
    EXPECT_TRUE(linesStarting(lines, "log ").empty()) << linesStarting(lines, "log ")[0];
    return storage.bytes;
}

/// Runs one of the reader scripts and returns its output lines.
inline std::vector<std::string> runScript(const std::string& script, const std::filesystem::path& file)
{
    const std::string cmd = std::string("/usr/bin/python3 ") + PLOVA_TEST_SUPPORT_DIR + "/" + script + " '" +
                            file.string() + "' 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf{};
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
            out.append(buf.data(), n);
        ::pclose(pipe);
    }
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/// Lines of @p lines that start with @p prefix.
inline std::vector<std::string> linesStarting(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> v;
    for (auto& l : lines)
        if (l.rfind(prefix, 0) == 0)
            v.push_back(l);
    return v;
}

inline TXLSWorksheet& addSheet(TXLSWorkbook& book)
{
    return *static_cast<TXLSWorksheet*>(book.Sheets().Add());
}

/// Sets the cell at 1-based @p row, @p col.
inline void put(TXLSWorksheet& sheet, int row, int col, const rt::Variant& v)
{
    sheet.Range(row, col, row, col)->setValue(v);
}

} // namespace plova::xls::testing_support
