#pragma once
// A tone output for tests: records each tone when it starts and when it ends, and can hold each
// tone for a while, as a real device does.

#include "platform/Tone.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace plova::notices::testing {

using Tone = std::pair<uint16_t, int32_t>;

class ToneLog {
public:
    explicit ToneLog(std::chrono::milliseconds hold = std::chrono::milliseconds(0)) : m_hold(hold) {}

    std::vector<Tone> started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    std::vector<Tone> finished()
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

    /// Waits until @p count tones have started; false when that does not happen in a long while
    /// (a generous limit that only stops a broken build from hanging).
    bool waitForStarted(std::size_t count) { return waitFor(m_started, count); }
    bool waitForFinished(std::size_t count) { return waitFor(m_finished, count); }

    void play(uint16_t hz, int32_t ms)
    {
        {
            std::lock_guard lock(m_mutex);
            m_started.emplace_back(hz, ms);
        }
        m_changed.notify_all();
        if (m_hold.count() > 0)
            std::this_thread::sleep_for(m_hold);
        {
            std::lock_guard lock(m_mutex);
            m_finished.emplace_back(hz, ms);
        }
        m_changed.notify_all();
    }

private:
    bool waitFor(const std::vector<Tone> &list, std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return list.size() >= count; });
    }

    std::chrono::milliseconds m_hold;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Tone> m_started;
    std::vector<Tone> m_finished;
};

class RecordingSink final : public platform::ToneSink {
public:
    explicit RecordingSink(std::shared_ptr<ToneLog> log) : m_log(std::move(log)) {}
    void play(uint16_t hz, int32_t ms) override { m_log->play(hz, ms); }

private:
    std::shared_ptr<ToneLog> m_log;
};

} // namespace plova::notices::testing
