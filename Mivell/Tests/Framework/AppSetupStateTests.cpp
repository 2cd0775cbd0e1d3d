/*
 * Checks what is derived from the setup state: one overall status, a weighted progress, equality,
 * and the test for the moment the setup becomes ready. The state() helper builds a state from the
 * three built-in statuses and a list of custom steps, and several tests feed table rows of such
 * states to the same assertions. A failure outranks loading, loading outranks ready, and a step
 * adds its weight to the progress once it is ready. The insertion order of custom steps decides
 * which failure is reported, but not whether two states are equal.
 */
#include "Mivell/Sources/Common/Models/AppSetup/AppSetupState.hpp"
#include "Mivell/Sources/Common/State/AnyMivellState.hpp"
#include "Mivell/Tests/Framework/FrameworkTestState.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

using Mivell::AppSetupState;
using namespace Mivell::Models::AppSetup;
using namespace FrameworkTests;

namespace {

// Domain and code are fixed, so two results of this helper differ by their description alone.
Status failed(const char* description) { return Status::failed(Error::remoteContent(Foundation::Error("T", 1, description))); }
// The three errors differ in kind and text, so a row can tell which of several failures was
// picked.
const Error configurationError = Error::remoteConfiguration(Foundation::Error("T", 1, "configuration down"));
const Error contentError = Error::remoteContent(Foundation::Error("T", 2, "content down"));
const Error updateError = Error::forceUpdater("update required");

AppSetupState state(Status configuration, Status content, Status update,
                    std::vector<std::pair<StepCompletionSpeed, Status>> custom = {}) {
    AppSetupState s;
    s.mivellStatuses = {std::move(configuration), std::move(content), std::move(update)};
    int n = 0;
    // The numbered identifiers step_1, step_2 and so on keep the steps apart; insertOrAssign would
    // replace a step whose identifier is already there.
    for (auto& [speed, status] : custom) s.customSteps.insertOrAssign({"step_" + std::to_string(++n), speed, status});
    return s;
}

const Status loading = Status::loading();
const Status ready = Status::ready();

} // namespace

TEST(AppSetupState, OverallStatusAndWeightedProgress) {
    const auto medium = StepCompletionSpeed::medium;
    const auto slow = StepCompletionSpeed::slow;
    struct Case { const char* name; AppSetupState state; Status overall; double progress; };
    // Progress is the weight of the ready steps over the weight of all of them. Configuration
    // weighs 3, content 7 and the update 1, together 11; a custom step weighs 1, 3.5 or 7 by its
    // speed. One medium step makes the total 14.5, so configuration alone gives 3 / 14.5, about
    // 20.7, and with content 10 / 14.5, about 69. A failed step stays in the total but adds
    // nothing: with both remote steps failed, 1 / 11 is left. Of those two failures the
    // configuration's is reported.
    for (const Case& c : std::initializer_list<Case>{
             {"initial", AppSetupState(), loading, 0},
             {"all built-in ready", state(ready, ready, ready), ready, 100},
             {"one medium step, nothing ready", state(loading, loading, loading, {{medium, loading}}), loading, 0},
             {"configuration ready", state(ready, loading, loading, {{medium, loading}}), loading, 3 / 14.5 * 100},
             {"configuration and content ready", state(ready, ready, loading, {{medium, loading}}), loading, 10 / 14.5 * 100},
             {"everything ready", state(ready, ready, ready, {{medium, ready}}), ready, 100},
             {"slow step alone", state(loading, loading, loading, {{slow, loading}}), loading, 0},
             {"slow step ready", state(loading, loading, loading, {{slow, ready}}), loading, 7 / 18.0 * 100},
             {"both remote steps failed", state(Status::failed(configurationError), Status::failed(contentError), ready),
              Status::failed(configurationError), 1 / 11.0 * 100},
             {"failure wins over loading", state(loading, loading, Status::failed(updateError)),
              Status::failed(updateError), 0},
             {"custom step failed", state(ready, ready, ready, {{medium, Status::failed(updateError)}}),
              Status::failed(updateError), 11 / 14.5 * 100},
         }) {
        EXPECT_EQ(c.state.overallStatus(), c.overall) << c.name;
        // Quotients such as 3 / 14.5 have no exact binary form, hence the comparison with a small
        // tolerance.
        EXPECT_DOUBLE_EQ(c.state.progress(), c.progress) << c.name;
    }
    // A complete setup has to give exactly 100, here from 12 / 12, with no tolerance.
    EXPECT_EQ(state(ready, ready, ready, {{StepCompletionSpeed::fast, ready}}).progress(), 100.0);
}

TEST(AppSetupState, SeveralFailedCustomStepsReportTheFirstConfigured) {
    // With the built-in steps ready, a failure can come from the custom steps alone. The
    // identifiers are inserted out of alphabetical order: a sorted container would report "alpha",
    // and taking the last one would report "mid".
    AppSetupState s = state(ready, ready, ready);
    for (const char* id : {"zeta", "alpha", "mid"})
        s.customSteps.insertOrAssign({id, StepCompletionSpeed::fast,
                                      Status::failed(Error::customStepError(id, Foundation::Error("S", 1, id)))});
    // Replacing a step keeps its place.
    s.customSteps.insertOrAssign({"alpha", StepCompletionSpeed::fast, Status::failed(Error::customStepError("alpha", Foundation::Error("S", 1, "again")))});
    const Status overall = s.overallStatus();
    ASSERT_TRUE(overall.error());
    ASSERT_TRUE(overall.error()->as<Error::CustomStepError>());
    EXPECT_EQ(overall.error()->as<Error::CustomStepError>()->identifier, "zeta");
}

TEST(AppSetupState, EqualityOfErrorsGoesByDescription) {
    // Domain and code differ here and are ignored; the text is the same.
    EXPECT_EQ(failed("down"), Status::failed(Error::remoteContent(Foundation::Error("Other", 99, "down"))));
    EXPECT_NE(failed("down"), failed("up"));
    // The description is not all that counts: the kind of failure has to match too, and for custom
    // steps the identifier as well.
    EXPECT_NE(Status::failed(Error::remoteConfiguration(Foundation::Error("T", 1, "x"))),
              Status::failed(Error::remoteContent(Foundation::Error("T", 1, "x"))));
    EXPECT_NE(Status::failed(Error::customStepError("a", Foundation::Error("T", 1, "x"))),
              Status::failed(Error::customStepError("b", Foundation::Error("T", 1, "x"))));
    EXPECT_NE(loading, ready);

    // Both states hold the same two steps, inserted in opposite orders.
    AppSetupState a, b;
    a.customSteps.insertOrAssign({"one", StepCompletionSpeed::fast, loading});
    a.customSteps.insertOrAssign({"two", StepCompletionSpeed::slow, ready});
    b.customSteps.insertOrAssign({"two", StepCompletionSpeed::slow, ready});
    b.customSteps.insertOrAssign({"one", StepCompletionSpeed::fast, loading});
    EXPECT_EQ(a, b);
    // Replaces the step "one" so that its speed is now the one difference between the states.
    b.customSteps.insertOrAssign({"one", StepCompletionSpeed::medium, loading});
    EXPECT_NE(a, b);
}

TEST(AppSetupState, StepSpeedRawValues) {
    // The raw values are the same numbers as the progress weights. They have to match exactly:
    // 3.4999 is not rounded up to 3.5.
    struct Case { double raw; std::optional<StepCompletionSpeed> speed; };
    for (auto [raw, speed] : std::initializer_list<Case>{{7, StepCompletionSpeed::slow}, {3.5, StepCompletionSpeed::medium},
                                                         {1, StepCompletionSpeed::fast}, {2, std::nullopt}, {0, std::nullopt},
                                                         {3.4999, std::nullopt}})
        EXPECT_EQ(stepCompletionSpeedFromRawValue(raw), speed) << raw;
}

TEST(AppSetupState, BecameReadyOnlyOnTheTransition) {
    auto appState = [](Status update) {
        TestAppState s;
        // Configuration and content are ready, so the status passed in becomes the overall status.
        s.mivell.appSetup() = state(ready, ready, std::move(update));
        return Vornic::AnyState(std::make_shared<const TestAppState>(std::move(s)));
    };
    const auto failedState = appState(Status::failed(updateError));
    // Both sides matter: the old state must not be ready and the new one must be. Coming from a
    // failure counts just as coming from loading does.
    struct Case { Vornic::AnyState old, now; bool became; const char* name; };
    for (const Case& c : std::initializer_list<Case>{{appState(ready), appState(ready), false, "ready to ready"},
                                                     {appState(loading), failedState, false, "loading to failed"},
                                                     {failedState, appState(ready), true, "failed to ready"},
                                                     {appState(loading), appState(ready), true, "loading to ready"}})
        EXPECT_EQ(Mivell::appSetupBecameReady(c.old, c.now), c.became) << c.name;
}

TEST(AppSetupStateDeathTest, TransitionTestNeedsTheFrameworkSlice) {
    auto plain = Vornic::AnyState(std::make_shared<const PlainState>());
    // A state without the framework slice stops the program; it is not answered with false.
    ZAVE_EXPECT_FATAL(Mivell::appSetupBecameReady(plain, plain), "State does not conform to AnyStateWithMivell");
}
