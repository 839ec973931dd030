#include "platform/Tone.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace plova::platform {

namespace {

constexpr unsigned kSampleRate = 48000;
constexpr unsigned kLatencyUs = 50000;
// A quarter of full scale: clearly audible without being harsh.
constexpr int16_t kAmplitude = 8191;

// Without a sound device ALSA prints its failure to stderr; a missing device is an expected,
// silent case here. Only this unit uses ALSA in the process.
void quietAlsaErrors(const char *, int, const char *, int, const char *, ...) {}

void silenceAlsaOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&quietAlsaErrors); });
}

} // namespace

struct AlsaToneSink::Impl {
    std::string device;
    snd_pcm_t *pcm = nullptr;
    bool openFailed = false;

    bool ensureOpen()
    {
        if (pcm)
            return true;
        if (openFailed)
            return false;
        silenceAlsaOnce();
        if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            pcm = nullptr;
            openFailed = true;
            return false;
        }
        if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kSampleRate,
                               1 /* allow resampling */, kLatencyUs) < 0) {
            snd_pcm_close(pcm);
            pcm = nullptr;
            openFailed = true;
            return false;
        }
        return true;
    }

    // Writes the samples and waits until they have been played. Gives up quietly on errors.
    void playSamples(const std::vector<int16_t> &samples)
    {
        std::size_t done = 0;
        while (done < samples.size()) {
            const snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples.data() + done, samples.size() - done);
            if (n < 0) {
                if (snd_pcm_recover(pcm, static_cast<int>(n), 1 /* silent */) < 0)
                    return;
                continue;
            }
            done += static_cast<std::size_t>(n);
        }
        snd_pcm_drain(pcm);
        // drain leaves the device stopped; make it ready for the next tone.
        snd_pcm_prepare(pcm);
    }
};

AlsaToneSink::AlsaToneSink(std::string device) : m_impl(std::make_unique<Impl>())
{
    m_impl->device = std::move(device);
}

AlsaToneSink::~AlsaToneSink()
{
    if (m_impl->pcm)
        snd_pcm_close(m_impl->pcm);
}

bool AlsaToneSink::deviceOpen() const
{
    return m_impl->pcm != nullptr;
}

void AlsaToneSink::play(uint16_t hz, int32_t ms)
{
    if (ms <= 0)
        return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Frequencies outside what the sample rate can carry are not sounded; the time still passes.
    if (hz > 0 && hz < kSampleRate / 2 && m_impl->ensureOpen()) {
        const std::size_t frames = static_cast<std::size_t>(kSampleRate) * static_cast<std::size_t>(ms) / 1000;
        std::vector<int16_t> samples(frames);
        // Square wave: the first half of each period high, the second low.
        const double period = static_cast<double>(kSampleRate) / hz;
        for (std::size_t i = 0; i < frames; ++i) {
            const double phase = static_cast<double>(i) - period * static_cast<double>(static_cast<std::size_t>(i / period));
            samples[i] = phase < period / 2 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
        }
        m_impl->playSamples(samples);
    }
    // A real tone takes its duration whatever happened above.
    std::this_thread::sleep_until(end);
}

std::unique_ptr<ToneSink> defaultToneSink()
{
    return std::make_unique<AlsaToneSink>();
}

} // namespace plova::platform
