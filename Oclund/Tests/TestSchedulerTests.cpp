/*
 * Drives TestScheduler's virtual clock by hand and compares what ran, and at which virtual time,
 * with what was expected. Most behaviour sits in one table of timelines: a script schedules named
 * actions through a Recorder and advances the clock, then the loop checks the log and the final
 * time. The separate tests cover what a log of times cannot show well: the initial clock, cancel
 * handles that outlive the scheduler, a scheduler destroyed by its own action, a long repeat and
 * rejected intervals.
 */
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using Oclund::CancelOperation;
using Oclund::DispatchTime;
using Oclund::DispatchTimeInterval;
using Oclund::TestScheduler;

namespace {

DispatchTimeInterval ms(std::int64_t count) { return DispatchTimeInterval::milliseconds(count); }
DispatchTimeInterval s(std::int64_t count) { return DispatchTimeInterval::seconds(count); }

// Virtual milliseconds since the scheduler was made (its clock starts at 1 ns).
long long elapsedMs(TestScheduler& scheduler) {
    // Integer division drops any part of a millisecond, so scripts should move the clock in whole
    // milliseconds. After one second the clock reads 1,000,000,001 ns, which gives 1000.
    return static_cast<long long>((scheduler.now().uptimeNanoseconds - 1) / 1'000'000);
}

// Writes "name@ms" for each run, with the virtual time of the run.
struct Recorder {
    TestScheduler& scheduler;
    std::vector<std::string> log;
    std::function<void()> action(std::string name) {
        // The closure keeps a pointer to this Recorder and reads the clock when it runs, not when
        // it is made. The Recorder must therefore stay in place until the last action has run.
        return [this, name] { log.push_back(name + "@" + std::to_string(elapsedMs(scheduler))); };
    }
};

// One row of the table: the script acts on a fresh scheduler, expected is the whole log in order,
// and endMs is where the clock must stand afterwards.
struct Timeline {
    const char* name;
    std::function<void(TestScheduler&, Recorder&)> script;
    std::vector<std::string> expected;
    long long endMs;
};

} // namespace

TEST(TestScheduler, Timelines) {
    const std::vector<Timeline> cases = {
        {"ties run in scheduling order, zero delay first",
         [](TestScheduler& t, Recorder& r) {
             t.schedule(s(1), r.action("A"));
             t.schedule(s(1), r.action("B"));
             // C is scheduled third but is due at 0 ms, so it comes before the entries due at 1000
             // ms, which keep their order A, B, D.
             t.schedule(r.action("C"));
             t.schedule(s(1), r.action("D"));
             t.advance(s(1));
         },
         {"C@0", "A@1000", "B@1000", "D@1000"},
         1000},
        {"an earlier entry scheduled later still runs first",
         [](TestScheduler& t, Recorder& r) {
             t.schedule(s(2), r.action("A"));
             t.schedule(s(1), r.action("B"));
             t.advance(s(2));
         },
         {"B@1000", "A@2000"},
         2000},
        {"advance by less than, exactly and more than a delay",
         [](TestScheduler& t, Recorder& r) {
             t.schedule(s(3), r.action("A"));
             t.schedule(s(4), r.action("B"));
             t.advance(s(1));
             // 1000 + 1999 leaves the clock at 2999 ms, one short of A. The next millisecond
             // reaches it exactly, and the last step passes B at 4000 ms and ends at 8000 ms.
             t.advance(ms(1999));
             r.log.push_back("checkpoint@" + std::to_string(elapsedMs(t)));
             t.advance(ms(1));
             t.advance(s(5));
         },
         {"checkpoint@2999", "A@3000", "B@4000"},
         8000},
        {"nothing due: the clock still moves by the whole interval",
         [](TestScheduler& t, Recorder& r) {
             t.schedule(s(3), r.action("A"));
             t.advance(ms(500));
             t.advance(ms(500));
         },
         {},
         1000},
        {"zero advance runs work due now and keeps the clock",
         [](TestScheduler& t, Recorder& r) {
             t.schedule(r.action("A"));
             // Logged before A although A has no delay: scheduling only stores the action, and it
             // takes an advance, even one of zero, to run it.
             r.log.push_back("scheduled");
             t.advance(s(0));
         },
         {"scheduled", "A@0"},
         0},
        {"work scheduled while running at a time runs within the same advance, before later work",
         [](TestScheduler& t, Recorder& r) {
             t.schedule(s(1), [&t, &r] {
                 r.log.push_back("A@" + std::to_string(elapsedMs(t)));
                 // Due at 1001 ms, just past the end of this advance, so it must be missing from
                 // the expected log.
                 t.schedule(ms(1), r.action("late"));
                 t.schedule(r.action("B"));
                 t.schedule(s(0), [&t, &r] {
                     r.log.push_back("C@" + std::to_string(elapsedMs(t)));
                     t.schedule(r.action("D"));
                 });
             });
             // E was scheduled before the clock moved, so it precedes B and C, which A adds for
             // the same instant while running. D, added by C, comes last.
             t.schedule(s(1), r.action("E"));
             t.advance(s(1));
         },
         {"A@1000", "E@1000", "B@1000", "C@1000", "D@1000"},
         1000},
        {"repeat at 1, 3 and 5 s keeps one occurrence pending",
         [](TestScheduler& t, Recorder& r) {
             auto run = r.action("R");
             t.schedule(s(1), s(2), [run](const CancelOperation&) { run(); });
             t.advance(s(5));
             r.log.push_back("next");
             // After the run at 5000 ms the following occurrence is already pending at 7000 ms, so
             // the clock jumps straight there.
             t.advanceToNext();
         },
         {"R@1000", "R@3000", "R@5000", "next", "R@7000"},
         7000},
        {"repeat occurrences stay on their grid whatever the advance steps",
         [](TestScheduler& t, Recorder& r) {
             auto run = r.action("R");
             t.schedule(s(1), s(2), [run](const CancelOperation&) { run(); });
             // The steps end at 2500, 5000 and 9000 ms. Occurrences are counted from the previous
             // due time, so the second is at 3000 ms and not at 4500 ms, two seconds after the
             // first step ended.
             t.advance(ms(2500));
             t.advance(ms(2500));
             t.advance(ms(4000));
         },
         {"R@1000", "R@3000", "R@5000", "R@7000", "R@9000"},
         9000},
        {"repeat cancelled from inside its second run",
         [](TestScheduler& t, Recorder& r) {
             auto run = r.action("R");
             int runs = 0;
             // The counter lives inside the mutable closure, so the second run sees the count left
             // by the first only if the scheduler keeps calling the same stored closure.
             t.schedule(s(1), s(2), [run, runs](const CancelOperation& cancel) mutable {
                 run();
                 if (++runs == 2) cancel();
             });
             t.advance(s(10));
             r.log.push_back(t.advanceToNext() ? "more" : "nothing pending");
         },
         {"R@1000", "R@3000", "nothing pending"},
         10000},
        {"next entry of an unsorted schedule is the first one added",
         [](TestScheduler& t, Recorder& r) {
             t.schedule(s(3), r.action("A"));
             t.schedule(s(1), r.action("B"));
             // The target is A at 3000 ms because it was added first, although B is due sooner. B
             // then runs on the way at its own time.
             t.advanceToNext();
         },
         {"B@1000", "A@3000"},
         3000},
        {"next entry prefers what the last advance sorted over what came since",
         [](TestScheduler& t, Recorder& r) {
             t.schedule(s(5), r.action("X"));
             // A zero advance runs nothing here but puts X into the sorted part of the schedule.
             // Y, added afterwards, is due earlier, yet the next call still aims for X at 5000 ms
             // and passes Y at 1000 ms.
             t.advance(s(0));
             t.schedule(s(1), r.action("Y"));
             t.advanceToNext();
         },
         {"Y@1000", "X@5000"},
         5000},
        {"run drains everything, work added on the way included",
         [](TestScheduler& t, Recorder& r) {
             t.schedule(s(2), [&t, &r] {
                 r.log.push_back("A@" + std::to_string(elapsedMs(t)));
                 // The delay counts from the virtual time at which A runs, so B is due at 2000 +
                 // 10000 = 12000 ms, and run() must pick it up before returning.
                 t.schedule(s(10), r.action("B"));
             });
             t.schedule(s(1), r.action("C"));
             t.run();
         },
         {"C@1000", "A@2000", "B@12000"},
         12000},
        {"negative delays count as now; negative advance does nothing",
         [](TestScheduler& t, Recorder& r) {
             t.advance(s(1));
             // The clock is at 1000 ms, so a delay of -5 s is clamped to that time. The negative
             // advance leaves even this due action waiting, and the zero advance runs it.
             t.schedule(s(-5), r.action("A"));
             t.advance(s(-1));
             r.log.push_back("after negative advance");
             t.advance(s(0));
         },
         {"after negative advance", "A@1000"},
         1000},
    };
    for (const auto& c : cases) {
        TestScheduler scheduler;
        // Declared after the scheduler and so destroyed first. Entries still pending then hold a
        // dangling Recorder pointer, which is harmless only because destroying the scheduler runs
        // nothing.
        Recorder recorder{scheduler, {}};
        c.script(scheduler, recorder);
        EXPECT_EQ(recorder.log, c.expected) << c.name;
        EXPECT_EQ(elapsedMs(scheduler), c.endMs) << c.name;
    }
}

TEST(TestScheduler, StartsOneNanosecondAfterZeroAndRunsNothingByItself) {
    TestScheduler scheduler;
    EXPECT_EQ(scheduler.now(), DispatchTime(1));
    bool ran = false;
    scheduler.schedule([&] { ran = true; });
    scheduler.schedule(s(0), [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(scheduler.now(), DispatchTime(1));

    TestScheduler empty;
    EXPECT_FALSE(empty.advanceToNext());
    EXPECT_EQ(empty.now(), DispatchTime(1));
    empty.run(); // returns at once
    EXPECT_EQ(empty.now(), DispatchTime(1));
}

TEST(TestScheduler, CancelTwiceOrAfterTheSchedulerIsGoneDoesNothing) {
    auto scheduler = std::make_unique<TestScheduler>();
    int runs = 0;
    int other = 0;
    CancelOperation cancel = scheduler->schedule(s(1), s(1), [&](const CancelOperation&) { ++runs; });
    // A second repeat with its own handle, to show that cancelling the first removes that entry
    // alone.
    scheduler->schedule(s(2), s(1), [&](const CancelOperation&) { ++other; });
    scheduler->advance(s(1));
    EXPECT_EQ(runs, 1);
    cancel();
    cancel();
    scheduler->advance(s(3));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(other, 3); // the other repeat is untouched: 2, 3 and 4 s

    CancelOperation survivor = scheduler->schedule(s(1), s(1), [&](const CancelOperation&) { ++runs; });
    scheduler.reset(); // releasing runs nothing
    EXPECT_EQ(runs, 1);
    // The handle is called after its scheduler is destroyed, so it must not reach into the
    // scheduler without checking that it still exists.
    survivor();
    survivor();
}

TEST(TestScheduler, ActionMayReleaseTheSchedulerWhileItRuns) {
    auto scheduler = std::make_unique<TestScheduler>();
    TestScheduler* raw = scheduler.get();
    bool later = false;
    raw->schedule(s(1), [&] { later = true; });
    // The reset happens while advance is still on the stack, so advance has to return without
    // touching the destroyed object. The entry due at 1 s is dropped with it.
    raw->schedule([&] { scheduler.reset(); });
    raw->advance(s(0));
    EXPECT_EQ(scheduler, nullptr);
    EXPECT_FALSE(later);
}

TEST(TestScheduler, RunKeepsGoingWhileARepeatIsNotCancelled) {
    // The repeat stops itself after many runs, so that the test is bounded;
    // run() must not return before that.
    TestScheduler scheduler;
    int runs = 0;
    scheduler.schedule(s(1), ms(250), [&](const CancelOperation& cancel) {
        if (++runs == 10'000) cancel();
    });
    scheduler.run();
    EXPECT_EQ(runs, 10'000);
    // The first run is at 1000 ms and the other 9,999 follow 250 ms apart, which ends at 2,500,750
    // ms.
    EXPECT_EQ(elapsedMs(scheduler), 1000 + 9'999LL * 250);
    EXPECT_FALSE(scheduler.advanceToNext());
}

TEST(TestSchedulerDeathTest, RepeatingIntervalMustBePositive) {
    // Zero, a negative interval and never() must all be refused with the same message; the first
    // delay is valid, so only the interval can be the cause.
    for (auto interval : {s(0), ms(-1), DispatchTimeInterval::never()}) {
        TestScheduler scheduler;
        ZAVE_EXPECT_FATAL(scheduler.schedule(s(1), interval, [](const CancelOperation&) {}),
                          "TestScheduler: a repeating interval must be greater than zero");
    }
}
