// Building and saving the product-master workbook as .xls: seconds, file size, write rate and peak memory.
//
// Each case runs in a child process of its own, so that its peak memory (VmHWM) is its own:
//   master_10000     10,000 products on one sheet
//   master_65535     one full sheet as the exporter fills it: header on row 7, products on rows 8..65535
//   master_4x65535   four full sheets
// Printed figures, per case:
//   xls.<case>.save_seconds    wall time from a new workbook to the saved file (build and save)
//   xls.<case>.build_seconds   of which filling the model
//   xls.<case>.write_seconds   of which SaveAs
//   xls.<case>.cpu_seconds     process CPU time of build and save (the machine is shared)
//   xls.<case>.file_mb         size of the file written (MB = 10^6 bytes)
//   xls.<case>.mb_per_second   file size over save_seconds
//   xls.<case>.peak_mb         peak resident memory of the process that built and saved it
// Files go to $PLOVA_BENCH_OUT (or the temporary folder) as xls_<case>.xls.
//
// Usage: bench_xls_save [case...]   (no argument: every case)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "master_shape.h"
#include "xls/XLSWorkbook.h"
#include "xls/XLSWriter.h"

namespace fs = std::filesystem;
using namespace plova;

namespace {

struct Case {
    const char* name;
    long long records;
};

constexpr Case kCases[] = {
    {"master_10000", 10000},
    {"master_65535", bench::kDetailRowsPerSheet},
    {"master_4x65535", 4LL * bench::kDetailRowsPerSheet},
};

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

/// Peak resident set of this process in MB, from /proc/self/status; -1 when it cannot be read.
double peakMB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) * 1024.0 / 1e6;
    }
    return -1;
}

/// Builds and saves one case in this process and prints its figures. @return the exit status.
int runCase(const Case& c, const fs::path& out)
{
    const fs::path file = out / (std::string("xls_") + c.name + ".xls");
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    auto book = xls::TXLSWorkbook::create();
    bench::Counts n;
    bench::fillMaster(*book, c.records, n, true);
    const auto t1 = std::chrono::steady_clock::now();
    const int result = book->SaveAs(file.string());
    const auto t2 = std::chrono::steady_clock::now();
    const double cpu = cpuSeconds() - cpu0;
    if (result != 1) {
        std::fprintf(stderr, "bench_xls_save: saving %s failed with %d\n", file.c_str(), result);
        return 1;
    }
    const double build = std::chrono::duration<double>(t1 - t0).count();
    const double write = std::chrono::duration<double>(t2 - t1).count();
    const double total = build + write;
    const double mb = double(fs::file_size(file)) / 1e6;
    std::printf("xls.%s.save_seconds: %.3f s\n", c.name, total);
    std::printf("xls.%s.build_seconds: %.3f s\n", c.name, build);
    std::printf("xls.%s.write_seconds: %.3f s\n", c.name, write);
    std::printf("xls.%s.cpu_seconds: %.3f s\n", c.name, cpu);
    std::printf("xls.%s.file_mb: %.2f MB\n", c.name, mb);
    std::printf("xls.%s.mb_per_second: %.1f MB/s\n", c.name, mb / total);
    std::printf("xls.%s.peak_mb: %.1f MB\n", c.name, peakMB());
    std::fflush(stdout);
    return 0;
}

/// Runs one case in a child process. @return false when the child failed.
bool runInChild(const Case& c, const fs::path& out)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("bench_xls_save: fork");
        return false;
    }
    if (pid == 0) {
        const int status = runCase(c, out);
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_xls_save: case %s failed\n", c.name);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* outEnv = std::getenv("PLOVA_BENCH_OUT");
    const fs::path out = outEnv && *outEnv ? fs::path(outEnv) : fs::temp_directory_path();
    std::vector<const Case*> chosen;
    for (int i = 1; i < argc; ++i) {
        const Case* found = nullptr;
        for (const Case& c : kCases)
            if (std::strcmp(argv[i], c.name) == 0) found = &c;
        if (!found) {
            std::fprintf(stderr, "bench_xls_save: unknown case %s\n", argv[i]);
            return 2;
        }
        chosen.push_back(found);
    }
    if (chosen.empty())
        for (const Case& c : kCases) chosen.push_back(&c);
    bool ok = true;
    for (const Case* c : chosen) ok = runInChild(*c, out) && ok;
    return ok ? 0 : 1;
}
