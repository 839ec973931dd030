#include "notices/Beeper.h"

#include "RecordingSink.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtTest>

#include <thread>

using namespace plova::notices;
using plova::notices::testing::RecordingSink;
using plova::notices::testing::Tone;
using plova::notices::testing::ToneLog;

class BeeperTest : public QObject {
    Q_OBJECT

private slots:
    void queueOperations();
    void playsQueuedTonesInOrder();
    void destroyingWaitsForTheToneBeingPlayedAndDropsTheRest();
    void destroyingHandlesPendingEventsOnce();
    void noWakeUpIsLostWhenPushingWhileTheWorkerFallsAsleep();
    void ownerFreesTheComponent();
};

void BeeperTest::queueOperations()
{
    TbtBeeper beeper(nullptr, std::make_shared<RecordingSink>(std::make_shared<ToneLog>()));
    TSoundThread idle(beeper); // never started: the queue below is for this test alone
    TQueueList queue(idle);

    QVERIFY(queue.Take() == nullptr);
    queue.PushFront(std::make_unique<TCmd>(TCmd{100, 1})); // front of an empty list = append
    queue.Append(std::make_unique<TCmd>(TCmd{200, 2}));
    queue.PushFront(std::make_unique<TCmd>(TCmd{300, 3}));
    QCOMPARE(queue.Count(), std::size_t(3));

    std::vector<Tone> taken;
    while (auto cmd = queue.Take())
        taken.emplace_back(cmd->Frequency, cmd->Duration);
    QCOMPARE(taken, (std::vector<Tone>{{300, 3}, {100, 1}, {200, 2}}));
    QCOMPARE(queue.Count(), std::size_t(0));
}

void BeeperTest::playsQueuedTonesInOrder()
{
    auto log = std::make_shared<ToneLog>();
    {
        TbtBeeper beeper(nullptr, std::make_shared<RecordingSink>(log));
        beeper.PlayTone(440, 3);
        beeper.PlayTone(1, 3);    // a rest: silence, the sink is not asked
        beeper.PlayTone(300, -5); // nothing to play
        beeper.PlayTone(880, 2);
        beeper.PlayTone(1000, 1);
        QVERIFY(log->waitForFinished(3));
    }
    QCOMPARE(log->finished(), (std::vector<Tone>{{440, 3}, {880, 2}, {1000, 1}}));
}

void BeeperTest::destroyingWaitsForTheToneBeingPlayedAndDropsTheRest()
{
    // Each tone takes 50 ms in the sink, long enough that a destructor not waiting for it would
    // return before the tone is logged as finished.
    auto log = std::make_shared<ToneLog>(std::chrono::milliseconds(50));
    auto beeper = std::make_unique<TbtBeeper>(nullptr, std::make_shared<RecordingSink>(log));
    beeper->PlayTone(500, 10);
    beeper->PlayTone(600, 10);
    beeper->PlayTone(700, 10);
    QVERIFY(log->waitForStarted(1));
    QCOMPARE(beeper->Pending(), std::size_t(2));

    beeper.reset();

    QCOMPARE(log->finished(), (std::vector<Tone>{{500, 10}}));
    QCOMPARE(log->started(), (std::vector<Tone>{{500, 10}}));
}

void BeeperTest::destroyingHandlesPendingEventsOnce()
{
    bool handled = false;
    auto beeper = std::make_unique<TbtBeeper>(nullptr, std::make_shared<RecordingSink>(std::make_shared<ToneLog>()));
    QMetaObject::invokeMethod(this, [&] { handled = true; }, Qt::QueuedConnection);
    QVERIFY(!handled);
    beeper.reset();
    QVERIFY(handled);
}

void BeeperTest::noWakeUpIsLostWhenPushingWhileTheWorkerFallsAsleep()
{
    // Many short tones pushed with small, varying pauses, so that pushes keep landing just as the
    // worker finds the queue empty and goes to sleep. A lost wake-up leaves a tone unplayed.
    constexpr int count = 3000;
    auto log = std::make_shared<ToneLog>();
    TbtBeeper beeper(nullptr, std::make_shared<RecordingSink>(log));
    std::vector<Tone> expected;
    for (int i = 0; i < count; ++i) {
        const Tone tone{static_cast<uint16_t>(2 + i), 1 + i % 3};
        expected.push_back(tone);
        beeper.PlayTone(tone.first, tone.second);
        if (i % 5 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(i % 40));
        else if (i % 3 == 0)
            std::this_thread::yield();
    }
    QVERIFY(log->waitForFinished(count));
    QCOMPARE(log->finished(), expected);
}

void BeeperTest::ownerFreesTheComponent()
{
    auto owner = std::make_unique<QObject>();
    auto log = std::make_shared<ToneLog>();
    QPointer<TbtBeeper> beeper = new TbtBeeper(owner.get(), std::make_shared<RecordingSink>(log));
    beeper->PlayTone(440, 1);
    QVERIFY(log->waitForFinished(1));
    owner.reset();
    QVERIFY(beeper.isNull());
}

QTEST_GUILESS_MAIN(BeeperTest)
#include "BeeperTest.moc"
