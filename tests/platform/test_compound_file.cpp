// The compound file as an independent reader (olefile) sees it, and the replace-only-when-complete rule.

#include "platform/CompoundFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using plova::platform::CompoundFile;
using plova::platform::CompoundStream;

namespace {

std::string runReader(const fs::path& file)
{
    const std::string cmd = std::string("/usr/bin/python3 ") + PLOVA_TEST_SUPPORT_DIR +
                            "/xls_ole_streams.py '" + file.string() + "' 2>&1";
    std::string out;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr)
        return "popen failed";
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
        out.append(buf.data(), n);
    ::pclose(pipe);
    return out;
}

std::string hex(const std::vector<std::uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (auto b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

std::vector<std::uint8_t> pattern(std::size_t size)
{
    std::vector<std::uint8_t> v(size);
    for (std::size_t i = 0; i < size; ++i)
        v[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
    return v;
}

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& p, const std::string& s)
{
    std::ofstream(p, std::ios::binary) << s;
}

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "plova-compound-XXXXXX").string();
        m_path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }
    std::vector<std::string> names() const
    {
        std::vector<std::string> v;
        for (auto& e : fs::directory_iterator(m_path))
            v.push_back(e.path().filename().string());
        return v;
    }

private:
    fs::path m_path;
};

// Writes @p data to the stream in uneven pieces, as the engine's record chunks arrive.
void writeInPieces(CompoundStream& stream, const std::vector<std::uint8_t>& data)
{
    std::size_t at = 0, piece = 1;
    while (at < data.size()) {
        const std::size_t n = std::min(piece, data.size() - at);
        ASSERT_EQ(stream.write(data.data() + at, n), n);
        at += n;
        piece = piece * 3 + 1;
        ASSERT_EQ(stream.position(), at);
    }
}

struct StreamCase {
    std::size_t size;
    bool inMemory;
};

class CompoundStreamTest : public testing::TestWithParam<StreamCase> {};

// A small stream lands in the mini-stream area, one of 4,096 bytes or more in the big-sector area: the
// reader must see exactly one stream "Workbook" with exactly the bytes written in both cases.
TEST_P(CompoundStreamTest, ReaderSeesOneWorkbookStreamWithTheBytesWritten)
{
    const auto [size, inMemory] = GetParam();
    TempDir dir;
    const fs::path target = dir.path() / "book.xls";
    const auto data = pattern(size);

    auto file = inMemory ? CompoundFile::createInMemory() : CompoundFile::createFile(target);
    ASSERT_TRUE(file);
    CompoundStream* stream = file->createStream(u"Workbook");
    ASSERT_NE(stream, nullptr);
    writeInPieces(*stream, data);
    ASSERT_TRUE(file->commit());
    if (inMemory) {
        const auto& image = file->image();
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(image.size() % 512, 0u);
        writeFile(target, std::string(image.begin(), image.end()));
    }
    file->release();

    EXPECT_EQ(runReader(target), "stream Workbook " + std::to_string(size) + " " + hex(data) + "\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"book.xls"}) << "no temporary file may remain";
}

INSTANTIATE_TEST_SUITE_P(Sizes, CompoundStreamTest,
                         testing::Values(StreamCase{512, false}, StreamCase{4095, false},
                                         StreamCase{4096, false}, StreamCase{70000, false},
                                         // pieces gathered across a 1 MB boundary, and one larger piece
                                         StreamCase{3500000, false}, StreamCase{3500000, true},
                                         StreamCase{600, true}, StreamCase{9000, true}),
                         [](const testing::TestParamInfo<StreamCase>& info) {
                             return std::string(info.param.inMemory ? "Memory" : "File") +
                                    std::to_string(info.param.size);
                         });

TEST(CompoundFileTest, ExistingTargetIsReplacedOnlyByCommit)
{
    TempDir dir;
    const fs::path target = dir.path() / "book.xls";
    writeFile(target, "the previous workbook");

    {
        auto file = CompoundFile::createFile(target);
        ASSERT_TRUE(file);
        auto* stream = file->createStream(u"Workbook");
        ASSERT_NE(stream, nullptr);
        const auto data = pattern(5000);
        ASSERT_EQ(stream->write(data.data(), data.size()), data.size());
        file->release(); // abandoned: no commit
    }
    EXPECT_EQ(readFile(target), "the previous workbook");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"book.xls"});

    {
        auto file = CompoundFile::createFile(target);
        ASSERT_TRUE(file);
        auto* stream = file->createStream(u"Workbook");
        const auto data = pattern(100);
        ASSERT_EQ(stream->write(data.data(), data.size()), data.size());
        // Destroyed without commit or release: the same as an abandoned file.
    }
    EXPECT_EQ(readFile(target), "the previous workbook");

    auto file = CompoundFile::createFile(target);
    ASSERT_TRUE(file);
    auto* stream = file->createStream(u"Workbook");
    const auto data = pattern(700);
    ASSERT_EQ(stream->write(data.data(), data.size()), data.size());
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(runReader(target), "stream Workbook 700 " + hex(data) + "\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"book.xls"});
}

TEST(CompoundFileTest, UnwritablePathsAreRefused)
{
    TempDir dir;
    EXPECT_FALSE(CompoundFile::createFile(dir.path() / "missing-folder" / "book.xls"));
    EXPECT_FALSE(CompoundFile::createFile(dir.path())) << "a folder is not a file";
    EXPECT_FALSE(CompoundFile::createFile(fs::path()));
    EXPECT_TRUE(dir.names().empty());
}

TEST(CompoundFileTest, BadStreamNamesAreRefused)
{
    auto file = CompoundFile::createInMemory();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->createStream(u""), nullptr);
    EXPECT_EQ(file->createStream(std::u16string(32, u'x')), nullptr);
    EXPECT_TRUE(file->image().empty());
}

} // namespace
