#include "platform/Tone.h"

#include <gtest/gtest.h>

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

TEST(AlsaToneSink, DefaultSinkPlaysWhateverTheMachineHas)
{
    auto sink = defaultToneSink();
    ASSERT_NE(sink, nullptr);
    EXPECT_NO_THROW(sink->play(800, 5));
}

} // namespace
