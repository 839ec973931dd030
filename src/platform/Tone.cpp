#include "platform/Tone.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace plova::platform {

namespace {

constexpr unsigned kSampleRate = 48000;
constexpr unsigned kLatencyUs = 50000;
// A quarter of full scale: clearly audible without being harsh.
constexpr int16_t kAmplitude = 8191;
// Samples generated at a time: 100 ms.
constexpr std::size_t kBlockFrames = kSampleRate / 10;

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

    // Writes @p samples; false when the device gives up.
    bool write(const int16_t *samples, std::size_t count)
    {
        std::size_t done = 0;
        while (done < count) {
            const snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples + done, count - done);
            if (n < 0) {
                if (snd_pcm_recover(pcm, static_cast<int>(n), 1 /* silent */) < 0)
                    return false;
                continue;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Generates the square wave in blocks, so that a long tone needs no more memory than a short
    // one, and waits until the device has played it.
    void playSquare(uint16_t hz, int32_t ms)
    {
        const std::size_t frames = static_cast<std::size_t>(kSampleRate) * static_cast<std::size_t>(ms) / 1000;
        const double period = static_cast<double>(kSampleRate) / hz;
        std::vector<int16_t> block(std::min<std::size_t>(frames, kBlockFrames));
        for (std::size_t first = 0; first < frames; first += block.size()) {
            const std::size_t count = std::min(block.size(), frames - first);
            for (std::size_t k = 0; k < count; ++k) {
                // The first half of each period high, the second low; the phase runs on across blocks.
                const double i = static_cast<double>(first + k);
                const double phase = i - period * std::floor(i / period);
                block[k] = phase < period / 2 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
            }
            if (!write(block.data(), count)) {
                snd_pcm_drop(pcm);
                snd_pcm_prepare(pcm);
                return;
            }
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
    if (hz > 0 && hz < kSampleRate / 2 && m_impl->ensureOpen())
        m_impl->playSquare(hz, ms);
    // A real tone takes its duration whatever happened above.
    std::this_thread::sleep_until(end);
}

std::unique_ptr<ToneSink> defaultToneSink()
{
    return std::make_unique<AlsaToneSink>();
}

} // namespace plova::platform
