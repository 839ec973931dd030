#include "platform/Tone.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace plova::platform;

namespace {

// Without a usable device the sink plays nothing and raises nothing, for every kind of tone.
TEST(AlsaToneSink, MissingDeviceIsSilentAndHarmless)
{
    AlsaToneSink sink("plova_no_such_pcm_device");
    const std::pair<uint16_t, int32_t> tones[] = {{800, 5}, {0, 3}, {65535, 2}, {440, 0}, {440, -7}};
    for (const auto &[hz, ms] : tones)
        EXPECT_NO_THROW(sink.play(hz, ms)) << hz << " Hz, " << ms << " ms";
    EXPECT_FALSE(sink.deviceOpen());
}

// ALSA's "file" device writes the samples it is given into a file: the tone as it would reach a
// sound card (48 kHz mono, 16 bit).
class AlsaFileDevice : public ::testing::TestWithParam<std::pair<uint16_t, int32_t>> {};

TEST_P(AlsaFileDevice, ReceivesASquareWaveOfTheToneAndDuration)
{
    const auto [hz, ms] = GetParam();
    const auto out = std::filesystem::temp_directory_path() /
                     ("plova-tone-" + std::to_string(::getpid()) + "-" + std::to_string(hz) + ".raw");
    std::filesystem::remove(out);
    {
        AlsaToneSink sink("file:'" + out.string() + "',raw");
        sink.play(hz, ms);
        ASSERT_TRUE(sink.deviceOpen());
    }
    std::ifstream in(out, std::ios::binary);
    std::vector<int16_t> samples;
    int16_t s = 0;
    while (in.read(reinterpret_cast<char *>(&s), sizeof s))
        samples.push_back(s);
    std::filesystem::remove(out);

    ASSERT_EQ(samples.size(), 48u * static_cast<unsigned>(ms));
    EXPECT_GT(samples.front(), 0) << "a period starts high";
    // Every half period is a run of equal samples, as long as the sample rate allows: a jump in
    // phase (between generated blocks, say) would show as a shorter or longer run.
    const double half = 48000.0 / hz / 2;
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(std::abs(samples[i]), 8191) << i;
        if (i > 0 && samples[i] != samples[i - 1]) {
            const std::size_t run = i - runStart;
            EXPECT_TRUE(run == static_cast<std::size_t>(std::floor(half)) ||
                        run == static_cast<std::size_t>(std::ceil(half)))
                << "run of " << run << " samples ending at " << i;
            runStart = i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tones, AlsaFileDevice,
                         ::testing::Values(std::pair<uint16_t, int32_t>{800, 100}, // the notice's tone
                                           std::pair<uint16_t, int32_t>{725, 250}, // several blocks, each ending mid-period
                                           std::pair<uint16_t, int32_t>{5000, 20}));

} // namespace
