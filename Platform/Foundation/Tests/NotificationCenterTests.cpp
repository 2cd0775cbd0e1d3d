/*
 * Checks how NotificationCenter picks, orders and runs observers. An observer registers with an
 * optional name, sender and queue; post() calls matching handlers directly when there is no queue,
 * and otherwise adds an operation to the queue and returns. The tests then cover removal,
 * including from inside a handler and after an operation was queued, as well as object lifetime
 * and use from several threads.
 */
#include "Platform/Foundation/System/NotificationCenter.hpp"

#include "Platform/Dispatch/Thread.hpp"
#include "Platform/Foundation/Operations/OperationQueue.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using Foundation::Notification;
using Foundation::NotificationCenter;
using Foundation::NSObject;
using Foundation::OperationQueue;

namespace {
struct Sender : NSObject {};
} // namespace

TEST(NotificationCenter, DeliversByNameAndSenderInRegistrationOrder) {
    NotificationCenter center;
    auto first = std::make_shared<Sender>();
    auto second = std::make_shared<Sender>();
    std::vector<std::string> calls;
    // Without a name or a sender the filter matches each post, whereas "A" with a sender needs
    // both to match. Hence the post from second reaches two observers, and "B" reaches this one
    // alone.
    auto any = center.addObserver(std::nullopt, nullptr, nullptr, [&](const Notification& n) { calls.push_back("any:" + n.name); });
    auto named = center.addObserver("A", nullptr, nullptr, [&](const Notification&) { calls.push_back("A"); });
    auto fromFirst = center.addObserver("A", first.get(), nullptr, [&](const Notification& n) {
        EXPECT_EQ(n.object, first);
        calls.push_back("A from first");
    });

    center.post("A", first);
    center.post("A", second);
    center.post("B");
    EXPECT_EQ(calls, (std::vector<std::string>{"any:A", "A", "A from first", "any:A", "A", "any:B"}));
}

TEST(NotificationCenter, UserInfoReachesTheHandler) {
    NotificationCenter center;
    int seen = 0;
    auto token = center.addObserver("Progress", nullptr, nullptr, [&](const Notification& n) {
        seen = std::any_cast<int>(n.userInfo.at("percent"));
    });
    center.post("Progress", nullptr, {{"percent", 42}});
    EXPECT_EQ(seen, 42);
}

TEST(NotificationCenter, RemovedObserversAreNotCalled) {
    NotificationCenter center;
    auto sender = std::make_shared<Sender>();
    int blockCalls = 0, observerCalls = 0;
    auto token = center.addObserver("A", nullptr, nullptr, [&](const Notification&) { ++blockCalls; });
    auto observer = std::make_shared<Sender>();
    center.addObserver(observer, [&](const Notification&) { ++observerCalls; }, "A", nullptr);
    // Adding 100 instead of 1 tells the two registrations apart in one counter: two posts of "A"
    // give 2, and one "B" from the sender then gives 102.
    center.addObserver(observer, [&](const Notification&) { observerCalls += 100; }, "B", sender.get());

    center.post("A");
    center.removeObserver(token.get());
    center.post("A");
    EXPECT_EQ(blockCalls, 1);
    EXPECT_EQ(observerCalls, 2);

    // Removal by name leaves the other registration of the observer.
    center.removeObserver(observer.get(), "A", nullptr);
    center.post("A");
    center.post("B", sender);
    EXPECT_EQ(observerCalls, 102);
    center.removeObserver(observer.get());
    center.post("B", sender);
    EXPECT_EQ(observerCalls, 102);
}

TEST(NotificationCenter, AnObserverCanRemoveItselfWhileBeingCalled) {
    NotificationCenter center;
    int calls = 0;
    std::shared_ptr<NSObject> token;
    // The token is captured by reference because it gets its value after addObserver returns,
    // which is before the first post.
    token = center.addObserver("A", nullptr, nullptr, [&](const Notification&) {
        ++calls;
        center.removeObserver(token.get());
    });
    int later = 0;
    auto other = center.addObserver("A", nullptr, nullptr, [&](const Notification&) { ++later; });
    center.post("A");
    center.post("A");
    EXPECT_EQ(calls, 1);
    // Removing an observer in the middle of a delivery must not make the next one miss that same
    // post, so both posts count.
    EXPECT_EQ(later, 2);
}

TEST(NotificationCenter, DestroyedObserversAndSendersAreNotKeptAlive) {
    NotificationCenter center;
    int calls = 0;
    auto observer = std::make_shared<Sender>();
    std::weak_ptr<Sender> watch = observer;
    auto sender = std::make_shared<Sender>();
    std::weak_ptr<Sender> watchSender = sender;
    center.addObserver(observer, [&](const Notification&) { ++calls; }, "A", nullptr);
    // Registers with the sender as a filter, to show that the filter does not own it.
    auto token = center.addObserver("A", sender.get(), nullptr, [&](const Notification&) {});
    observer.reset();
    sender.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(watchSender.expired());
    center.post("A");
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, QueuedObserversRunOnTheirQueue) {
    NotificationCenter center;
    auto queue = std::make_shared<OperationQueue>();
    // While the queue is suspended nothing can run, so the counts after the two posts do not
    // depend on timing.
    queue->setSuspended(true);
    std::atomic<int> calls{0};
    std::atomic<bool> onPostingThread{false};
    auto postingThread = std::this_thread::get_id();
    auto token = center.addObserver("A", nullptr, queue, [&](const Notification&) {
        if (std::this_thread::get_id() == postingThread) onPostingThread = true;
        ++calls;
    });
    center.post("A");
    center.post("A");
    // post() does not wait for the queue.
    EXPECT_EQ(calls, 0);
    // One operation is added per post, and posts with the same name are not merged.
    EXPECT_EQ(queue->operationCount(), 2u);
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(onPostingThread);

    // An operation queued before the removal does nothing once it runs.
    queue->setSuspended(true);
    center.post("A");
    // The operation is already in the queue at this point, so the registration has to be checked
    // again when it runs.
    center.removeObserver(token.get());
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(calls, 2);
}

TEST(NotificationCenter, MainQueueObserversRunOnTheMainThread) {
    NotificationCenter center;
    std::atomic<bool> ranOnMain{false};
    auto token = center.addObserver("A", nullptr, OperationQueue::main(),
                                    [&](const Notification&) { ranOnMain = Dispatch::Thread::isMainThread(); });
    std::thread worker([&] { center.post("A"); });
    // Joining before the main queue is pumped works because post() does not wait for the handler;
    // if it did, both threads would block here.
    worker.join();
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return ranOnMain.load(); }));
}

TEST(NotificationCenter, PostsFromManyThreadsWhileObserversComeAndGo) {
    NotificationCenter center;
    std::atomic<int> calls{0};
    auto steady = center.addObserver("A", nullptr, nullptr, [&](const Notification&) { ++calls; });
    std::atomic<bool> stop{false};
    // Keeps changing the list of observers during the posts, to exercise registration and removal
    // against delivery.
    std::thread churn([&] {
        while (!stop) {
            auto token = center.addObserver("A", nullptr, nullptr, [](const Notification&) {});
            center.removeObserver(token.get());
        }
    });
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 500; ++i) center.post("A");
        });
    for (auto& poster : posters) poster.join();
    // Set after the posters are joined, so the churn lasts as long as the posting.
    stop = true;
    churn.join();
    // Four threads with 500 posts each give 2000. The total is exact because the steady observer
    // stays registered throughout.
    EXPECT_EQ(calls, 2000);
}
