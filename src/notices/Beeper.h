#pragma once

// The tone component: plays queued tones on a worker thread so that the caller (a message box,
// typically) is not held up.

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace plova::platform {
class ToneSink;
}

namespace plova::notices {

/// One queued tone. A frequency of 1 is a rest: silence for the duration.
struct TCmd {
    uint16_t Frequency = 0; ///< Hz
    int32_t Duration = 0;   ///< ms
};

/// Mutual exclusion.
class TCriticalSection {
public:
    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
    /// The underlying mutex, for waiting on a condition variable under this lock.
    std::mutex &native() { return m_mutex; }

private:
    std::mutex m_mutex;
};

/// A list of owned items guarded by its own lock.
class TProtected {
public:
    TProtected() = default;
    TProtected(const TProtected &) = delete;
    TProtected &operator=(const TProtected &) = delete;
    virtual ~TProtected() = default;

    /// Number of items (taken under the lock).
    std::size_t Count();

protected:
    TCriticalSection FLock;
    std::deque<std::unique_ptr<TCmd>> FItems;
};

class TSoundThread;

/// The tone queue. Owns the commands it holds; pushing wakes the worker.
class TQueueList : public TProtected {
public:
    explicit TQueueList(TSoundThread &thread);

    /// Puts @p cmd at the front and wakes the worker.
    void PushFront(std::unique_ptr<TCmd> cmd);
    /// Appends @p cmd at the back and wakes the worker.
    void Append(std::unique_ptr<TCmd> cmd);
    /// Takes the front command; null when the queue is empty.
    std::unique_ptr<TCmd> Take();

    /// Worker side: takes the front command, sleeping while the queue is empty. Returns null once
    /// @p stop is set (checked under the lock, so a wake-up cannot be lost).
    std::unique_ptr<TCmd> WaitTake(std::condition_variable &wake, const std::atomic<bool> &stop);

    /// Wakes the worker's wait under the lock (used when it is told to stop).
    void WakeUnderLock();

private:
    TSoundThread &FThread;
};

class TbtBeeper;

/// The worker that plays the queue of its TbtBeeper. Created suspended; Start() runs it.
class TSoundThread {
public:
    explicit TSoundThread(TbtBeeper &owner);
    ~TSoundThread();
    TSoundThread(const TSoundThread &) = delete;
    TSoundThread &operator=(const TSoundThread &) = delete;

    void Start();
    /// Asks the loop to end after the current command.
    void Terminate();
    /// Wakes the worker if it sleeps.
    void Wake();
    /// Waits until the worker has ended (no-op when it never started).
    void WaitFor();
    bool Terminated() const { return m_terminated.load(); }

private:
    friend class TQueueList;
    void Execute();

    TbtBeeper &FBeeper;
    std::atomic<bool> m_terminated{false};
    std::condition_variable m_wake;
    std::thread m_thread;
};

/// The tone component. PlayTone queues a tone and returns at once; the worker plays the queue in
/// order. Destroying the component stops the worker: the tone being played finishes first, tones
/// still queued are dropped unplayed.
class TbtBeeper : public QObject {
    Q_OBJECT
public:
    /// @param owner the owning object (freed with it), may be null.
    /// @param sink where tones are played; null means the platform's tone output.
    explicit TbtBeeper(QObject *owner = nullptr, std::shared_ptr<platform::ToneSink> sink = nullptr);
    ~TbtBeeper() override;

    /// Queues one tone of @p frequency Hz for @p duration ms (frequency 1: a rest). A duration
    /// below zero is taken as zero.
    void PlayTone(uint16_t frequency, int32_t duration);

    /// Commands waiting in the queue (not counting the one being played).
    std::size_t Pending();

private:
    friend class TSoundThread;
    void Play(const TCmd &cmd);

    std::shared_ptr<platform::ToneSink> m_sink;
    std::unique_ptr<TSoundThread> FThread;
    std::unique_ptr<TQueueList> FQueue;
};

} // namespace plova::notices
