/*
 * Tests how failed work is spaced out and reported. The first tests drive the backoff counters
 * directly or through a wrapper operation; the later ones use a test queue and scheduler, where
 * work runs only when the test executes it and time passes only when the test advances it. A
 * recorder collects the uploads, so each test can compare what was sent with the failures it
 * caused.
 */
#include "Oclund/Sources/Queue/TestQueue.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Quivet/Sources/Manager/Backoff.hpp"
#include "Quivet/Sources/Manager/EventsManager.hpp"
#include "Quivet/Tests/QuivetTestSupport.hpp"

#include <gtest/gtest.h>

using namespace Quivet;

namespace {

class FakeInner final : public Foundation::Operation, public Failable {
public:
    // The count lets a test tell a real attempt from a skipped one.
    void main() override { ++runs; }
    bool isFailed() const override { return fail; }
    int runs = 0;
    bool fail = false;
};

// Runs one wrapper per request and says which requests were attempts.
std::string pattern(Backoff backoff, const std::shared_ptr<FakeInner>& inner, int requests) {
    std::string seen;
    for (int i = 0; i < requests; ++i) {
        const int before = inner->runs;
        // A fresh wrapper is made for each request, so whatever is remembered between requests
        // lives in the backoff, whose copies share their state.
        OperationWithBackoff(backoff, inner).main();
        seen.push_back(inner->runs > before ? 'A' : '.');
    }
    return seen;
}

TEST(Backoff, ExponentialValues) {
    // The value is 2^n - 1, held at 1023 from n = 10 on: 3 failures give 7, and both 10 and 12
    // give 1023.
    const std::int64_t expected[] = {0, 1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 1023, 1023};
    for (std::int64_t n = 0; n < 13; ++n) EXPECT_EQ(Backoff::exponential(n), expected[n]) << n;
}

TEST(Backoff, FailuresSpaceTheAttemptsAndASuccessResets) {
    auto backoff = Backoff::live(Backoff::exponential, 0, 0);
    auto inner = std::make_shared<FakeInner>();
    inner->fail = true;
    // First failure: one skipped; second: three; third: seven.
    EXPECT_EQ(pattern(backoff, inner, 15), "A.A...A.......A");
    // Four failures: fifteen skipped; then every request is an attempt.
    inner->fail = false;
    // The second call goes on from the four failures of the first, although the backoff is passed
    // by value. The success at the sixteenth request clears the count, so the next two run without
    // a skip.
    EXPECT_EQ(pattern(backoff, inner, 15 + 3), "...............AAA");
}

TEST(Backoff, TenFailuresSkip1023) {
    // Starts with ten failures and no skips already counted, which spares the test the whole
    // run-up.
    auto backoff = Backoff::live(Backoff::exponential, 10, 0);
    auto inner = std::make_shared<FakeInner>();
    EXPECT_FALSE(backoff.shouldAttempt());
    // 1022 skips are one short of the required 1023, so this checks the exact boundary.
    for (int i = 0; i < 1022; ++i) backoff.registerSkip();
    EXPECT_FALSE(backoff.shouldAttempt());
    backoff.registerSkip();
    EXPECT_TRUE(backoff.shouldAttempt());
}

TEST(ThrowingOperation, BaseDoesNothingAndFailuresBecomeOneDirectSend) {
    auto queue = std::make_shared<Oclund::TestQueue>();
    QuivetTests::RecordingNetrove recorder;
    QuivetTests::ManualClock clock;
    ThrowingOperation::Environment environment{recorder.netrove(), {}, [] { return Foundation::UUID(); }, queue,
                                               std::make_shared<Oclund::TestScheduler>(), clock.provider()};
    auto wrapper = [](const Foundation::Error& error, const ThrowingOperation::Environment&) {
        DebugEventWithMetadata made;
        made.description = error.localizedDescription();
        return made;
    };
    // The base operation succeeds without doing anything, so no report is queued.
    ThrowingOperation(wrapper, environment).main();
    EXPECT_TRUE(queue->isEmpty());

    class Failing final : public ThrowingOperation {
    public:
        using ThrowingOperation::ThrowingOperation;
        tl::expected<void, Foundation::Error> throwingMain() override {
            return tl::unexpected(LockedFile::LockingError::wouldBlock().asError());
        }
    };
    QuivetTests::CapturedLog log;
    Failing(wrapper, environment).main();
    EXPECT_TRUE(log.contains(LogLevel::error, "Operation failed: The file is locked and the LOCK_NB flag was selected"));
    // The failure is logged at once, but its report waits on the queue as a single operation;
    // nothing is uploaded until executeNext runs it.
    ASSERT_EQ(queue->operationCount(), 1u);
    queue->executeNext();
    const auto uploads = recorder.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(uploads[0].size(), 1u);
    EXPECT_EQ(uploads[0][0].description, "The file is locked and the LOCK_NB flag was selected");
}

TEST(SendDirectEvents, FailedSendsAreRetriedWithGrowingDelaysAndBoundedReports) {
    auto queue = std::make_shared<Oclund::TestQueue>();
    auto scheduler = std::make_shared<Oclund::TestScheduler>();
    QuivetTests::RecordingNetrove recorder;
    // Every send fails from here until the failure is cleared near the end of the test.
    recorder.failWith(RequestExecutor::Error::malformedResponse());
    QuivetTests::ManualClock clock;
    DebugEventWithMetadata original;
    original.description = "original";
    queue->enqueue(std::make_shared<EventsManager::SendDirectEvents>(
        std::vector<DebugEventWithMetadata>{original}, recorder.netrove(), 0, InfoProviders{},
        [] { return Foundation::UUID(); }, queue, scheduler, clock.provider()));

    // Seconds to wait after each failed send, the same series as the exponential backoff from one
    // failure on.
    const std::int64_t delays[] = {1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 1023, 1023};
    for (std::size_t attempt = 0; attempt < std::size(delays); ++attempt) {
        ASSERT_EQ(queue->operationCount(), 1u);
        queue->executeNext();
        const auto uploads = recorder.uploads();
        ASSERT_EQ(uploads.size(), attempt + 1);
        const auto& sent = uploads.back();
        // Each earlier failure adds one report in front of the original event, up to the maximum,
        // so the batch stops growing however long the sends keep failing.
        const std::size_t reports = std::min<std::size_t>(attempt, EventsManager::SendDirectEvents::maximumRetryReports);
        ASSERT_EQ(sent.size(), reports + 1);
        EXPECT_EQ(sent.back().description, "original");
        for (std::size_t i = 0; i < reports; ++i)
            EXPECT_EQ(sent[i].categories, (std::vector<std::string>{"quivet_meta", "network", "generic"}));
        // Stops one second before the retry is due and expects an empty queue. For the delay of 7
        // that means 6 seconds, then 1 more, after which the next round finds the retry queued.
        scheduler->advance(Dispatch::DispatchTimeInterval::seconds(delays[attempt] - 1));
        EXPECT_TRUE(queue->isEmpty()) << attempt;
        scheduler->advance(Dispatch::DispatchTimeInterval::seconds(1));
    }
    recorder.failWith(std::nullopt);
    queue->executeNext();
    // 2000 seconds is well past the longest delay of 1023, so an empty queue shows that a
    // successful send schedules no further retry.
    scheduler->advance(Dispatch::DispatchTimeInterval::seconds(2000));
    EXPECT_TRUE(queue->isEmpty());
}

} // namespace
