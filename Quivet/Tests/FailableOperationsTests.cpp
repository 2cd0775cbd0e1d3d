/*
 * Tests two ways of tracking operations that start and later complete, fail or are canceled. One
 * remembers starts in a timing cache and pairs each end with a start by category path and
 * identifier; the other packs the operation into a token that the caller hands back at the end.
 * Both turn a call into a debug event whose last category is the outcome, with the ID and, for
 * ends, the duration in its info. The tests collect these events through the track callback and
 * set the clock by hand where durations matter.
 */
#include "Quivet/Sources/Manager/FailableOperations.hpp"
#include "Quivet/Sources/Manager/ManualFailableOperations.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"
#include "Quivet/Sources/Shared/LockedFile.hpp"
#include "Quivet/Tests/QuivetTestSupport.hpp"

#include <gtest/gtest.h>

using namespace Quivet;
using QuivetTests::event;

namespace {

// The callback holds its own reference to the shared list, so however often it is copied, events
// arrive in the one list the test reads. Only the event is recorded; the other three arguments are
// ignored.
struct Tracked {
    std::shared_ptr<std::vector<DebugEvent>> events = std::make_shared<std::vector<DebugEvent>>();
    TrackOperation track() const {
        return [events = events](const DebugEvent& e, std::string_view, std::string_view, std::uint32_t) { events->push_back(e); };
    }
};

// A missing key fails in the lookup instead of reading as null, so an expected JSON null means
// that the key is present.
Mornel::JSONValue at(const DebugEvent& e, const char* key) { return e.info.at(key); }

TEST(FailableOperations, OverlappingOperationsPairFirstInFirstOut) {
    QuivetTests::ManualClock clock;
    Tracked tracked;
    auto operations = FailableOperations::live(tracked.track(), TimingCache::live(clock.provider()));
    clock.set(100);
    operations.trackStarted(event({"op"}), std::nullopt);
    clock.set(101);
    operations.trackStarted(event({"op"}), std::nullopt);
    clock.set(103);
    operations.trackCompleted(event({"op"}), std::nullopt);
    clock.set(104);
    operations.trackCompleted(event({"op"}), std::nullopt);

    const auto& e = *tracked.events;
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].categories, (std::vector<std::string>{"op", "started"}));
    // A start counts itself, and an end still counts the operation it closes, so the four events
    // carry 1, 2, 2, 1.
    EXPECT_EQ(at(e[0], "failable_operation_concurrent_count"), Mornel::JSONValue(1));
    EXPECT_EQ(at(e[1], "failable_operation_concurrent_count"), Mornel::JSONValue(2));
    EXPECT_EQ(at(e[0], "failable_operation_id"), Mornel::JSONValue::null());
    EXPECT_EQ(e[2].categories, (std::vector<std::string>{"op", "completed"}));
    EXPECT_EQ(at(e[2], "failable_operation_concurrent_count"), Mornel::JSONValue(2));
    // The first end takes the oldest start, 103 - 100 = 3, and the second 104 - 101 = 3. Pairing
    // with the latest start would give 2 and 4 instead.
    EXPECT_EQ(at(e[2], "failable_operation_duration"), Mornel::JSONValue(3.0));
    EXPECT_EQ(at(e[3], "failable_operation_concurrent_count"), Mornel::JSONValue(1));
    EXPECT_EQ(at(e[3], "failable_operation_duration"), Mornel::JSONValue(3.0));
}

TEST(FailableOperations, EndsWithoutMatchingStartAreStillTracked) {
    Tracked tracked;
    auto operations = FailableOperations::live(tracked.track(), TimingCache::live(Oclund::TimeProvider::live()));
    operations.trackStarted(event({"op"}), std::string("X"));
    // Neither Y nor the missing identifier matches the open X, so these two ends have a count of 0
    // and no duration. They must not use up X's start either: the last end still finds it and
    // counts 1.
    operations.trackCompleted(event({"op"}), std::string("Y"));
    operations.trackCanceled(event({"op"}), std::nullopt);
    operations.trackCompleted(event({"op"}), std::string("X"));
    const auto& e = *tracked.events;
    ASSERT_EQ(e.size(), 4u);
    for (int i : {1, 2}) {
        EXPECT_EQ(at(e[i], "failable_operation_concurrent_count"), Mornel::JSONValue(0));
        EXPECT_EQ(at(e[i], "failable_operation_duration"), Mornel::JSONValue::null());
    }
    EXPECT_EQ(e[1].categories.back(), "completed");
    EXPECT_EQ(e[2].categories.back(), "canceled");
    EXPECT_EQ(at(e[1], "failable_operation_id"), Mornel::JSONValue("Y"));
    EXPECT_EQ(at(e[3], "failable_operation_concurrent_count"), Mornel::JSONValue(1));
}

TEST(FailableOperations, ReportsOverwriteReservedInfoAndFailuresTakeTheError) {
    Tracked tracked;
    auto operations = FailableOperations::live(tracked.track(), TimingCache::live(Oclund::TimeProvider::live()));
    // The caller's info uses a reserved key. Tracking replaces that value even when no identifier
    // is given, where it becomes null, while other keys such as keep pass through.
    const auto base = event({"op"}, {{"failable_operation_id", Mornel::JSONValue("mine")}, {"keep", Mornel::JSONValue(1)}},
                            "own", "own-code");
    operations.trackStarted(base, std::string("id"));
    operations.trackFailed(base, std::string("id"), LockedFile::LockingError::wouldBlock().asError());
    // Without an error the event keeps its own description and code; the call above shows an error
    // replacing both. This end has no matching start and is tracked all the same.
    operations.trackFailed(base, std::nullopt, std::nullopt);
    const auto& e = *tracked.events;
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(at(e[0], "failable_operation_id"), Mornel::JSONValue("id"));
    EXPECT_EQ(at(e[0], "keep"), Mornel::JSONValue(1));
    EXPECT_EQ(e[1].categories.back(), "failed");
    EXPECT_EQ(e[1].description, "The file is locked and the LOCK_NB flag was selected");
    EXPECT_EQ(e[1].errorCode, "4");
    EXPECT_EQ(e[2].description, "own");
    EXPECT_EQ(e[2].errorCode, "own-code");
    EXPECT_EQ(at(e[2], "failable_operation_id"), Mornel::JSONValue::null());
}

TEST(FailableOperations, ScopedStartPairsWithUnscopedEndOfTheFullPath) {
    QuivetTests::ManualClock clock;
    Tracked tracked;
    // Qualified from the global namespace because, with the using-directive above, plain Quivet
    // could mean the namespace or the name inside it.
    auto client = ::Quivet::Quivet::make(tracked.track(), CrashOperation(), clock.provider());
    auto scoped = client.scoped(std::vector<std::string>{"P"});
    clock.set(5);
    scoped.failableOperations.trackStarted(event({"C"}), std::nullopt);
    clock.set(7);
    // The scoped start is remembered under its full path P, C, so the unscoped client can end it:
    // 7 - 5 = 2. This needs both clients to share one timing cache.
    client.failableOperations.trackCompleted(event({"P", "C"}), std::nullopt);
    const auto& e = *tracked.events;
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].categories, (std::vector<std::string>{"P", "C", "started"}));
    EXPECT_EQ(e[1].categories, (std::vector<std::string>{"P", "C", "completed"}));
    EXPECT_EQ(at(e[1], "failable_operation_duration"), Mornel::JSONValue(2.0));
}

TEST(FailableOperations, NoopDoesNothingAndStaysNoop) {
    // Adding a prefix to a no-op has to give a no-op again, not something that starts to track.
    auto operations = FailableOperations::noop().pullback({"x"});
    operations.trackStarted(event({"a"}), std::nullopt);
    operations.trackFailed(event({"a"}), std::nullopt, std::nullopt);
    auto manual = ManualFailableOperations::noop().pullback({"x"});
    auto token = manual.trackStarted(event({"a"}));
    ASSERT_TRUE(token);
    EXPECT_EQ(*token, "");
    // The no-op does not decode its token, so text that the live version would reject still
    // succeeds.
    EXPECT_TRUE(manual.trackCompleted("not a token!"));
    EXPECT_TRUE(manual.trackFailed("", std::nullopt));
}

TEST(ManualFailableOperations, TokenCarriesTheOperationToItsEnd) {
    QuivetTests::ManualClock clock;
    Tracked tracked;
    auto manual = ManualFailableOperations::live(tracked.track(), {"P"}, [] { return std::string("op-1"); }, clock.provider());
    clock.set(50);
    // The event's path goes behind the prefix P, and the generated op-1 replaces the caller's own
    // value for the reserved ID key.
    auto token = manual.trackStarted(event({"A", "B"}, {{"failable_operation_id", Mornel::JSONValue(9)}, {"k", Mornel::JSONValue(1)}}));
    ASSERT_TRUE(token);
    clock.set(54.25);
    auto other = manual.pullback({"Other"});
    // The path comes from the token and not from the instance that ends the operation, so Other
    // does not appear in the event. The duration is 54.25 - 50 = 4.25.
    ASSERT_TRUE(other.trackCompleted(*token));
    // The same token is accepted again: ending an operation does not use it up, so one start can
    // be followed by several ends.
    ASSERT_TRUE(manual.trackCanceled(*token));
    // The clock now stands before the start. The duration is passed on as it comes out, 40 - 50 =
    // -10, without being raised to zero.
    clock.set(40);
    ASSERT_TRUE(manual.trackFailed(*token, LockedFile::Error::cannotOpenFile(2).asError()));
    ASSERT_TRUE(manual.trackFailed(*token, std::nullopt));

    const auto& e = *tracked.events;
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].categories, (std::vector<std::string>{"P", "A", "B", "started"}));
    EXPECT_EQ(at(e[0], "failable_operation_id"), Mornel::JSONValue("op-1"));
    EXPECT_EQ(at(e[0], "k"), Mornel::JSONValue(1));
    EXPECT_EQ(e[1].categories, (std::vector<std::string>{"P", "A", "B", "completed"}));
    EXPECT_EQ(at(e[1], "failable_operation_duration"), Mornel::JSONValue(4.25));
    EXPECT_EQ(at(e[1], "failable_operation_id"), Mornel::JSONValue("op-1"));
    EXPECT_EQ(e[2].categories.back(), "canceled");
    EXPECT_EQ(e[3].description, "Cannot open file. Errno: 2");
    EXPECT_EQ(e[3].errorCode, "0");
    EXPECT_EQ(at(e[3], "failable_operation_duration"), Mornel::JSONValue(-10.0));
    EXPECT_EQ(e[4].description, std::nullopt);
    EXPECT_EQ(e[4].errorCode, std::nullopt);
}

TEST(ManualFailableOperations, BadTokensFailAndTrackNothing) {
    Tracked tracked;
    auto manual = ManualFailableOperations::live(tracked.track(), {}, [] { return std::string("id"); },
                                                 Oclund::TimeProvider::live());
    // The exclamation mark is outside the base64 alphabet, so decoding stops at the first step and
    // the message quotes the token.
    auto notBase64 = manual.trackCompleted("abc!");
    ASSERT_FALSE(notBase64);
    EXPECT_EQ(notBase64.error().localizedDescription(), "Cannot decode base64 string: abc!");
    ASSERT_NE(notBase64.error().as<ManualFailableOperations::Error>(), nullptr);
    auto empty = manual.trackCanceled("");
    ASSERT_FALSE(empty);
    // Only the prefix is compared, since the text after it describes the particular decoding
    // failure. Code 1 belongs to this JSON step.
    EXPECT_EQ(empty.error().localizedDescription().rfind("Cannot decode JSON: ", 0), 0u);
    EXPECT_EQ(empty.error().code(), 1);
    EXPECT_TRUE(tracked.events->empty());
}

TEST(ManualFailableOperations, UnwritableTokenFailsAfterTheStartIsTracked) {
    Tracked tracked;
    auto manual = ManualFailableOperations::live(tracked.track(), {}, [] { return std::string("id"); },
                                                 Oclund::TimeProvider::live());
    // JSON has no way to write infinity, so encoding the token fails. The start was tracked before
    // that, which leaves a started event in the list and the caller without a token to end it.
    auto token = manual.trackStarted(event({"a"}, {{"bad", Mornel::JSONValue(std::numeric_limits<double>::infinity())}}));
    EXPECT_FALSE(token);
    EXPECT_EQ(tracked.events->size(), 1u);
}

} // namespace
