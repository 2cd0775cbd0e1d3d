/*
 * Checks the timing cache: the count a push returns, the seconds and remaining count a matched pop
 * reports, how keys are told apart, and that concurrent use loses no entry. The tests that check
 * durations move a clock by hand, so the expected seconds are exact, while the threaded test runs
 * on the live clock and checks counts only.
 */
#include "Quivet/Sources/Shared/TimingCache.hpp"
#include "Quivet/Tests/QuivetTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Quivet;

namespace {

const std::vector<std::string> AB{"A", "B"};

TEST(TimingCache, PushesCountAndPopsMatchOldestFirst) {
    QuivetTests::ManualClock clock;
    auto cache = TimingCache::live(clock.provider());
    clock.set(10);
    EXPECT_EQ(cache._push(AB, std::nullopt), 1);
    clock.set(11);
    EXPECT_EQ(cache._push(AB, std::nullopt), 2);
    EXPECT_EQ(cache._push(AB, std::nullopt), 3);
    clock.set(12.5);
    // The push at 10 is matched first, giving 12.5 - 10 = 2.5 seconds with 2 still open; the two
    // pushes at 11 then give 1.5 each.
    EXPECT_EQ(cache._pop(AB, std::nullopt), PopResult::matchedPush(2.5, 2));
    EXPECT_EQ(cache._pop(AB, std::nullopt), PopResult::matchedPush(1.5, 1));
    EXPECT_EQ(cache._pop(AB, std::nullopt), PopResult::matchedPush(1.5, 0));
    EXPECT_EQ(cache._pop(AB, std::nullopt), PopResult::noMatch());
    EXPECT_EQ(cache._pop({"never"}, std::nullopt), PopResult::noMatch());
}

TEST(TimingCache, IdentifiersMakeDistinctKeys) {
    QuivetTests::ManualClock clock;
    auto cache = TimingCache::live(clock.provider());
    EXPECT_EQ(cache._push(AB, std::nullopt), 1);
    EXPECT_EQ(cache._push(AB, std::string("X")), 1);
    // An empty identifier is a key of its own, apart from no identifier, so this push counts from
    // 1 again.
    EXPECT_EQ(cache._push(AB, std::string("")), 1);
    EXPECT_EQ(cache._push({"A"}, std::nullopt), 1);
    EXPECT_EQ(cache._pop(AB, std::string("Y")), PopResult::noMatch());
    EXPECT_NE(cache._pop(AB, std::string("")), PopResult::noMatch());
    EXPECT_EQ(cache._pop(AB, std::string("")), PopResult::noMatch());
    EXPECT_EQ(cache._pop(AB, std::nullopt), PopResult::matchedPush(0, 0));
}

TEST(TimingCache, PullbackPrefixesKeysOfTheSameTable) {
    QuivetTests::ManualClock clock;
    auto base = TimingCache::live(clock.provider());
    auto scoped = base.pullback({"P"}).pullback({"Q"});
    clock.set(1);
    EXPECT_EQ(scoped._push(AB, std::nullopt), 1);
    clock.set(4);
    EXPECT_EQ(base._pop({"A", "B"}, std::nullopt), PopResult::noMatch());
    // The outer prefix comes first, P before Q, and the entry lies in the base's own table: pushed
    // at 1 and popped at 4, it took 3 seconds.
    EXPECT_EQ(base._pop({"P", "Q", "A", "B"}, std::nullopt), PopResult::matchedPush(3, 0));
}

TEST(TimingCache, ConcurrentPushesAndPopsKeepCount) {
    auto cache = TimingCache::live(Oclund::TimeProvider::live());
    std::atomic<int> matched{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                cache._push(AB, std::nullopt);
                // A thread has pushed at least one more entry than it has popped when it gets
                // here, so some entry is open whatever the other threads do. The pop on an even i
                // must therefore match, 250 times per thread.
                if (i % 2 == 0 && cache._pop(AB, std::nullopt).asMatchedPush()) ++matched;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Drained only after the join: of 4000 pushes 2000 were matched in the threads, so 2000 are
    // left.
    int left = 0;
    while (cache._pop(AB, std::nullopt).asMatchedPush()) ++left;
    EXPECT_EQ(matched + left, 8 * 500);
    EXPECT_EQ(matched, 8 * 250);
}

} // namespace
