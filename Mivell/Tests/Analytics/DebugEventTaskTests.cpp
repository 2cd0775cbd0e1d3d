/*
 * Feeds a debug-event task two states that differ in a counter and reads what the console logger
 * prints. One helper sets up a manager with that single task, runs it and returns the lines. The
 * tests then check the full printed event, the silence on a side effect, and the fields filled in
 * by the legacy log form.
 */
#include "Mivell/Tests/Analytics/AnalyticsTestSupport.hpp"

#include <gtest/gtest.h>

using namespace AnalyticsTests;

namespace {

using DebugTask = Mivell::TrackDebugEventWithStateChange<TestState>;

std::vector<std::string> consoleLinesFor(std::shared_ptr<Mivell::AnyTrackingTask> task, const Vornic::Dispatchable& action) {
    std::vector<std::string> lines;
    Mivell::AnalyticsManagerImpl manager;
    // The empty second argument leaves out the framework's own tasks, so the returned lines come
    // from the given task alone.
    manager.setup({{std::make_shared<Mivell::ConsoleLoggerTrackingService>([] { return true; },
                                                                          [&](const std::string& line) { lines.push_back(line); })},
                   {task},
                   std::make_shared<StatefulTavlo>(),
                   false},
                  {});
    TestState before, after;
    // Makes the counterChanged condition hold; the same 2 appears in the info of the printed
    // event.
    after.counter = 2;
    manager.runTrackingTasks(std::make_shared<const TestState>(before), std::make_shared<const TestState>(after), action);
    return lines;
}

const auto counterChanged = [](const TestState& p, const TestState& n) { return p.counter != n.counter; };
const auto counterData = [](const TestState&, const TestState& n, const Vornic::Dispatchable&) {
    return Tavlo::TavloDictionary{{"counter", n.counter}};
};

} // namespace

TEST(TrackDebugEventWithStateChange, SendsItsOwnFieldsOnAStateUpdate) {
    // Many neighbouring arguments are strings, so a swapped pair would still compile; the distinct
    // values let the printed labels reveal it.
    auto task = std::make_shared<DebugTask>(Tavlo::Tavlo::Severity::warning, "counter_jumped", "counters", "Counting", "7",
                                            "jump", "went up", "Counter.cpp", "tick()", 12, counterChanged, counterData);
    EXPECT_EQ(consoleLinesFor(task, Increment()),
              std::vector<std::string>{"Tracked debug event [Warning]\nmessage: counter_jumped\ncategory: counters\n"
                                       "domain: Counting\ncode: 7\ntype: jump\ndescription: went up\ninfo: [\"counter\": 2]\n"
                                       "location: Counter.cpp#tick():12\n----------"});
    // A side effect never reaches a state-change task.
    EXPECT_TRUE(consoleLinesFor(task, Ping()).empty());
}

TEST(TrackDebugEventWithStateChange, TheLegacyFormHasNoDomainCodeTypeOrDescription) {
    auto task = std::make_shared<DebugTask>(DebugTask::logName("old_log", Tavlo::Tavlo::Severity::notice, counterChanged, counterData));
    EXPECT_EQ(task->category, "legacy_track_log");
    EXPECT_EQ(task->message, "old_log");
    // The condition is false only when all four optionals are empty.
    EXPECT_FALSE(task->domain || task->code || task->type || task->description);
    EXPECT_EQ(task->function, "init(logName:severity:shouldExecute:logDataClosure:)");
    EXPECT_NE(task->file.find("TrackingTask.cpp"), std::string::npos);
    const auto lines = consoleLinesFor(task, Increment());
    // Stops the test before lines[0] is read from an empty vector.
    ASSERT_EQ(lines.size(), 1u);
    // Absent optionals print as a label with nothing after it.
    EXPECT_NE(lines[0].find("message: old_log\ncategory: legacy_track_log\ndomain: \ncode: \ntype: \ndescription: \n"),
              std::string::npos)
        << lines[0];
}
