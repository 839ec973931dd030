#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plova::platform {

/// Something that can sound a tone. play() returns when the tone has ended.
class ToneSink {
public:
    virtual ~ToneSink() = default;
    /// Sounds @p hz for @p ms milliseconds and returns when it has finished.
    /// A duration of zero or less plays nothing.
    virtual void play(uint16_t hz, int32_t ms) = 0;
};

/// A tone on an ALSA PCM device (by default "default"), generated as a square wave.
///
/// The device is opened on the first tone. When no sound device can be opened, or playing fails,
/// nothing is sounded and nothing is raised, but play() still takes the tone's duration, so the
/// timing is that of a real tone. Not for use from two threads at once.
class AlsaToneSink final : public ToneSink {
public:
    explicit AlsaToneSink(std::string device = "default");
    ~AlsaToneSink() override;
    AlsaToneSink(const AlsaToneSink &) = delete;
    AlsaToneSink &operator=(const AlsaToneSink &) = delete;

    void play(uint16_t hz, int32_t ms) override;

    /// True once the device has been opened successfully.
    bool deviceOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// The tone output of this platform (ALSA on Linux).
std::unique_ptr<ToneSink> defaultToneSink();

} // namespace plova::platform
