#include "notices/Beeper.h"

#include "platform/Tone.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

namespace plova::notices {

std::size_t TProtected::Count()
{
    std::lock_guard lock(FLock.native());
    return FItems.size();
}

TQueueList::TQueueList(TSoundThread &thread) : FThread(thread) {}

void TQueueList::PushFront(std::unique_ptr<TCmd> cmd)
{
    {
        std::lock_guard lock(FLock.native());
        FItems.push_front(std::move(cmd));
    }
    FThread.Wake();
}

void TQueueList::Append(std::unique_ptr<TCmd> cmd)
{
    {
        std::lock_guard lock(FLock.native());
        FItems.push_back(std::move(cmd));
    }
    FThread.Wake();
}

std::unique_ptr<TCmd> TQueueList::Take()
{
    std::lock_guard lock(FLock.native());
    if (FItems.empty())
        return nullptr;
    auto cmd = std::move(FItems.front());
    FItems.pop_front();
    return cmd;
}

std::unique_ptr<TCmd> TQueueList::WaitTake(std::condition_variable &wake, const std::atomic<bool> &stop)
{
    std::unique_lock lock(FLock.native());
    // The condition is tested under the queue's lock, and every push changes the queue under that
    // same lock before notifying, so a push cannot slip in between the test and the sleep.
    wake.wait(lock, [&] { return stop.load() || !FItems.empty(); });
    if (stop.load())
        return nullptr;
    auto cmd = std::move(FItems.front());
    FItems.pop_front();
    return cmd;
}

void TQueueList::WakeUnderLock()
{
    {
        // Taking the lock orders the caller's earlier change of the stop flag before the worker's
        // next test of its wait condition.
        std::lock_guard lock(FLock.native());
    }
    FThread.Wake();
}

TSoundThread::TSoundThread(TbtBeeper &owner) : FBeeper(owner) {}

TSoundThread::~TSoundThread()
{
    Terminate();
    if (m_thread.joinable()) {
        if (FBeeper.FQueue)
            FBeeper.FQueue->WakeUnderLock();
        m_thread.join();
    }
}

void TSoundThread::Start()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Execute(); });
}

void TSoundThread::Terminate()
{
    m_terminated.store(true);
}

void TSoundThread::Wake()
{
    m_wake.notify_one();
}

void TSoundThread::WaitFor()
{
    if (m_thread.joinable())
        m_thread.join();
}

void TSoundThread::Execute()
{
    while (auto cmd = FBeeper.FQueue->WaitTake(m_wake, m_terminated)) {
        FBeeper.Play(*cmd);
        // cmd is freed here, after playing.
    }
}

TbtBeeper::TbtBeeper(QObject *owner, std::shared_ptr<platform::ToneSink> sink)
    : QObject(owner), m_sink(sink ? std::move(sink) : std::shared_ptr<platform::ToneSink>(platform::defaultToneSink()))
{
    FThread = std::make_unique<TSoundThread>(*this);
    FQueue = std::make_unique<TQueueList>(*FThread);
    FThread->Start();
}

TbtBeeper::~TbtBeeper()
{
    FThread->Terminate();
    // Let the user interface handle what is pending once, as the tone may have kept it waiting.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    FQueue->WakeUnderLock();
    FThread->WaitFor(); // the tone being played ends first
    FThread.reset();
    FQueue.reset(); // frees the commands still queued, unplayed
}

void TbtBeeper::PlayTone(uint16_t frequency, int32_t duration)
{
    FQueue->Append(std::make_unique<TCmd>(TCmd{frequency, std::max<int32_t>(duration, 0)}));
}

std::size_t TbtBeeper::Pending()
{
    return FQueue->Count();
}

void TbtBeeper::Play(const TCmd &cmd)
{
    if (cmd.Duration <= 0)
        return;
    if (cmd.Frequency == 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(cmd.Duration));
        return;
    }
    try {
        m_sink->play(cmd.Frequency, cmd.Duration);
    } catch (...) {
        // A failing sound output must not take the worker (and with it the process) down;
        // the tone is simply not heard.
    }
}

} // namespace plova::notices
