// Saves that fail: a target that cannot be created (missing folder, a folder or a plain file in the way,
// no write permission) gives -2; a disk that stops accepting bytes part way gives -1. Either way what stood
// at the target is left byte for byte as it was, no temporary file is left in the folder, and the workbook
// still saves the same bytes afterwards.
//
// Permission checks do not stop root, so the cases about read-only folders and files run the save in a
// child process that first gives up root (user and group 65534). A full disk is a child process whose file
// size limit (RLIMIT_FSIZE) stops its writes after K bytes.

#include "test_writer_support.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace plova::xls;
using namespace plova::xls::testing_support;
using plova::rt::Variant;
namespace fs = std::filesystem;

namespace {

constexpr int kChildCrashed = -100;
constexpr int kCannotDropRoot = -101;
constexpr int kExitBias = 64; // save results -4..1 become exit codes 60..65

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

/// Everything under @p dir: relative path -> contents ("<folder>" for folders).
std::map<std::string, std::string> snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> m;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        m[rel] = e.is_directory() ? std::string("<folder>") : readFile(e.path());
    }
    return m;
}

struct ChildOptions {
    bool unprivileged = false;   // give up root before saving
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

/// Runs @p save in a child process and returns its result (kChildCrashed when the child did not exit).
int inChild(const std::function<int()>& save, const ChildOptions& options)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return kChildCrashed;
    if (pid == 0) {
        if (options.unprivileged && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(kCannotDropRoot + kExitBias + 256);
        }
        if (options.fileSizeLimit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::_exit(save() + kExitBias);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status))
        return kChildCrashed;
    const int code = WEXITSTATUS(status);
    return code == ((kCannotDropRoot + kExitBias + 256) & 0xFF) ? kCannotDropRoot : code - kExitBias;
}

/// Two sheets with texts, numbers and formats: a file of several sectors and more than one substream.
std::shared_ptr<TXLSWorkbook> sampleBook()
{
    auto book = TXLSWorkbook::create();
    TXLSWorksheet& a = addSheet(*book);
    TXLSWorksheet& b = addSheet(*book);
    for (int r = 1; r <= 400; ++r) {
        put(a, r, 1, Variant(std::u16string(u"BRG-\u00C9-") + char16_t(u'A' + r % 26)));
        put(a, r, 2, Variant(r * 1.25));
        put(b, r, 3, Variant(r % 2 == 0));
    }
    a.Range(1, 1, 1, 2)->Font()->setBold(true);
    a.Range(2, 2, 400, 2)->setNumberFormat(u"#,##0.00");
    return book;
}

const std::string kPrevious = "previous contents \x01\x02\x03 of the file";

struct PathCase {
    const char* name;
    std::function<fs::path(const fs::path& dir)> prepare; // builds the folder, returns the target
    bool unprivileged;
};

class FailedPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(FailedPathTest, GivesMinusTwoAndLeavesTheFolderAsItWas)
{
    const PathCase& c = GetParam();
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755)); // the unprivileged child must reach into it
    const fs::path target = c.prepare(dir.path());
    const auto before = snapshot(dir.path());
    auto book = sampleBook();

    const int result = inChild([&] { return book->SaveAs(target.string()); }, {c.unprivileged});
    if (result == kCannotDropRoot)
        GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(result, -2);
    EXPECT_EQ(snapshot(dir.path()), before) << "no temporary file, existing files unchanged";

    // The same save in this process, for the codes the workbook remembers: a failed creation leaves no
    // file name behind, so Save has nothing to save under.
    if (!c.unprivileged || ::geteuid() != 0) {
        EXPECT_EQ(book->SaveAs(target.string()), -2);
        EXPECT_EQ(book->Save(), -4);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    for (auto& e : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add); // let TempDir clean up
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FailedPathTest,
    testing::Values(
        PathCase{"MissingFolder", [](const fs::path& d) { return d / "missing" / "a.xls"; }, false},
        PathCase{"PlainFileAsFolder",
                 [](const fs::path& d) {
                     writeFile(d / "plain", kPrevious);
                     return d / "plain" / "a.xls";
                 },
                 false},
        // A folder cannot be renamed over: the target is as good as locked.
        PathCase{"FolderAtTarget",
                 [](const fs::path& d) {
                     fs::create_directory(d / "a.xls");
                     writeFile(d / "a.xls" / "inside.txt", kPrevious);
                     return d / "a.xls";
                 },
                 false},
        PathCase{"ReadOnlyFolder",
                 [](const fs::path& d) {
                     fs::create_directory(d / "ro");
                     writeFile(d / "ro" / "a.xls", kPrevious);
                     fs::permissions(d / "ro", fs::perms(0555));
                     return d / "ro" / "a.xls";
                 },
                 true},
        PathCase{"ReadOnlyFile",
                 [](const fs::path& d) {
                     fs::create_directory(d / "rw");
                     fs::permissions(d / "rw", fs::perms(0777));
                     writeFile(d / "rw" / "a.xls", kPrevious);
                     fs::permissions(d / "rw" / "a.xls", fs::perms(0444));
                     return d / "rw" / "a.xls";
                 },
                 true}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// A disk that fills up part way: the child may write only K bytes into any file.
TEST(FailedWriteTest, FullDiskGivesMinusOneAndLeavesTheExistingFile)
{
    TempDir dir;
    const fs::path file = dir.path() / "a.xls";
    auto book = sampleBook();
    ASSERT_EQ(book->SaveAs(file.string()), 1);
    const std::string good = readFile(file);
    ASSERT_GT(good.size(), 8u * 512u);
    writeFile(file, kPrevious);
    const auto before = snapshot(dir.path());

    // In the header sector, at a sector boundary, inside the Workbook stream, and in the directory at the end.
    for (rlim_t limit : {rlim_t(0), rlim_t(100), rlim_t(512), rlim_t(4096), rlim_t(good.size() / 2),
                         rlim_t(good.size() - 1)}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        ChildOptions options;
        options.fileSizeLimit = limit;
        EXPECT_EQ(inChild([&] { return book->SaveAs(file.string()); }, options), -1);
        EXPECT_EQ(snapshot(dir.path()), before) << "no temporary file, the existing file unchanged";
    }
    // With room for the whole file the same child saves it.
    ChildOptions roomy;
    roomy.fileSizeLimit = good.size();
    EXPECT_EQ(inChild([&] { return book->SaveAs(file.string()); }, roomy), 1);
    EXPECT_EQ(readFile(file), good);
}

/// A sink that takes @p room bytes and then refuses (a short write, then nothing).
class FullSink final : public TXLSByteSink {
public:
    explicit FullSink(std::size_t room) : m_room(room) {}
    std::size_t write(const void* data, std::size_t size) override
    {
        const std::size_t n = std::min(size, m_room - bytes.size());
        bytes.append(static_cast<const char*>(data), n);
        return n;
    }
    std::string bytes;

private:
    std::size_t m_room;
};

TEST(FailedWriteTest, SinkThatStopsAfterKBytesGivesMinusOneAndTheNextSaveIsWhole)
{
    TempDir dir;
    const fs::path file = dir.path() / "a.xls";
    writeFile(file, kPrevious);
    auto book = sampleBook();
    FullSink whole(SIZE_MAX);
    ASSERT_EQ(SaveWorkbookAs(*book, whole), 1);
    const std::size_t full = whole.bytes.size();

    for (std::size_t room : {std::size_t(0), std::size_t(1), std::size_t(512), full / 2, full - 1}) {
        SCOPED_TRACE("room " + std::to_string(room));
        FullSink sink(room);
        EXPECT_EQ(SaveWorkbookAs(*book, sink), -1);
        EXPECT_EQ(sink.bytes, whole.bytes.substr(0, room)) << "nothing but a prefix of the image was sent";
        EXPECT_EQ(readFile(file), kPrevious);
    }
    // A failed save changes nothing in the workbook: the next save gives the same image and a readable file.
    FullSink again(SIZE_MAX);
    ASSERT_EQ(SaveWorkbookAs(*book, again), 1);
    EXPECT_EQ(again.bytes, whole.bytes);
    ASSERT_EQ(book->SaveAs(file.string()), 1);
    const auto lines = runScript("xls_read.py", file);
    EXPECT_THAT(lines, testing::Contains("book sheets=2 datemode=0"));
    EXPECT_THAT(lines, testing::Contains("cell 0 399 1 number 500.0"));
}

} // namespace
