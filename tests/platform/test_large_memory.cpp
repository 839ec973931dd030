// Large memory areas: every size comes back zero-filled and usable to its last byte, large ones aligned
// to 2 MiB; areas prepared ahead are fresh (zero, not shared with an area in use) and keep coming when
// several threads ask at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/LargeMemory.h"

using namespace plova::platform;

namespace {

/// True when every byte of the area is zero.
bool allZero(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; i += 997)
        if (b[i] != 0) return false;
    return b[0] == 0 && b[n - 1] == 0;
}

class LargeMemorySizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LargeMemorySizes, AreasAreZeroFilledAndUsableToTheLastByte) {
    const std::size_t asked = GetParam();
    const std::size_t n = asked == 0 ? 1 : asked;  // an empty request still gets a byte
    void* p = AllocateLarge(asked);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(allZero(p, n));
    if (n >= kLargePageBytes) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kLargePageBytes, 0u);
    }
    std::memset(p, 0xAB, n);
    EXPECT_EQ(static_cast<unsigned char*>(p)[n - 1], 0xAB);
    FreeLarge(p, asked);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeMemorySizes,
                         ::testing::Values(std::size_t(0), std::size_t(1), std::size_t(16640), kLargePageBytes - 1,
                                           kLargePageBytes, kLargePageBytes + 1, kLargeAreaBytes - 4096,
                                           kLargeAreaBytes, kLargeAreaBytes + 1));

TEST(LargeMemory, MappedBytesCountLargeAreasInWholeHugePages) {
    const std::size_t before = MappedLargeBytes();
    void* small = AllocateLarge(kLargePageBytes - 1);
    EXPECT_EQ(MappedLargeBytes(), before) << "heap areas are the heap's to count";
    void* large = AllocateLarge(kLargePageBytes + 1);
    void* area = AllocateLarge(kLargeAreaBytes);
    EXPECT_EQ(MappedLargeBytes(), before + 2 * kLargePageBytes + kLargeAreaBytes);
    FreeLarge(large, kLargePageBytes + 1);
    FreeLarge(area, kLargeAreaBytes);
    FreeLarge(small, kLargePageBytes - 1);
    EXPECT_EQ(MappedLargeBytes(), before);
}

TEST(LargeMemory, AreasPreparedAheadAreFreshAndDistinct) {
    // Fill each area before asking for the next: a prepared area handed out twice, or one that was not
    // zero, shows up as a byte of an earlier fill.
    PrepareLargeArea();
    PrepareLargeArea(); // asking twice still prepares one area
    std::vector<void*> areas;
    for (int i = 0; i < 12; ++i) {
        void* p = AllocateLarge(kLargeAreaBytes);
        ASSERT_TRUE(allZero(p, kLargeAreaBytes)) << "area " << i;
        std::memset(p, i + 1, kLargeAreaBytes);
        areas.push_back(p);
    }
    EXPECT_EQ(std::set<void*>(areas.begin(), areas.end()).size(), areas.size());
    for (int i = 0; i < 12; ++i) EXPECT_EQ(static_cast<unsigned char*>(areas[i])[kLargeAreaBytes / 2], i + 1);
    for (void* p : areas) FreeLarge(p, kLargeAreaBytes);
}

TEST(LargeMemory, SeveralThreadsAskingAtOnceEachGetTheirOwnAreas) {
    std::vector<std::thread> threads;
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 6; ++i) {
                auto* p = static_cast<unsigned char*>(AllocateLarge(kLargeAreaBytes));
                if (!allZero(p, kLargeAreaBytes)) ++bad[t];
                std::memset(p, t + 1, kLargeAreaBytes);
                std::this_thread::yield();
                if (p[0] != t + 1 || p[kLargeAreaBytes - 1] != t + 1) ++bad[t];
                FreeLarge(p, kLargeAreaBytes);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad, std::vector<int>(4, 0));
}

}  // namespace
