/*
 * Runs the metrics catalogue against small hand-built states. The first test hands an action and a
 * before and after state to an analytics manager and compares what reaches a recording service;
 * each row gets its own recorder and manager, so nothing carries over. The other tests call the
 * catalogue directly and check the order of its task list, its number formatting, the class time
 * totals and the parameters taken from the class on screen. The action itself is not applied in
 * these tests: a row's edit of the after state stands for its effect.
 */
#include "App/Logic/Shell/LoadingLogic.hpp"
#include "App/Metrics/Metrics.hpp"
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportDispatchables.hpp"
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"
#include "Mivell/Sources/Components/Analytics/AnalyticsManager.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

#include <gtest/gtest.h>

namespace {

// Events and user properties go into one list of strings, so a single comparison covers what was
// sent and in which order it arrived.
struct Recorder final : Mivell::TrackingService {
    std::vector<std::string> lines;
    void trackUserAction(const std::string& name, const Tavlo::TavloDictionary& data) override {
        // Values are dropped and only the presence of data is kept, which is enough to tell an
        // answered survey with a stored preference from one without.
        lines.push_back(name + (data.empty() ? "" : " with data"));
    }
    void trackLog(const std::string&, Tavlo::Tavlo::Severity, const Tavlo::TavloDictionary&) override {}
    void updateSessionData(const Tavlo::TavloDictionary&) override {}
    void updateUserInfo(const Tavlo::TavloDictionary& with) override {
        for (const auto& [key, value] : with) lines.push_back("info " + key);
    }
};

// Being a state updater matters here, not what it does: a level of 2.5 in the after state gives
// "info user_level" with this action, while the same edit with the side effect in the last row
// gives nothing.
struct Touch final : Vornic::StateUpdater<AppState> {
    void updateState(AppState&) const override {}
};

} // namespace

TEST(MetricsCatalogue, ActionsAndStatesGiveTheirEvents) {
    struct Case {
        const char* name;
        Vornic::DispatchablePtr action;
        std::function<void(AppState&)> after;
        std::vector<std::string> expected;
    };
    const auto none = [](AppState&) {};
    const std::vector<Case> cases{
        {"seek backward", std::make_shared<LiveMetrics::TrackSeekBackward>(), none, {"class_sought_backward"}},
        {"seek forward", std::make_shared<LiveMetrics::TrackSeekForward>(), none, {"class_sought_forward"}},
        {"seek bar", std::make_shared<LiveMetrics::TrackSeekbarUsed>(), none, {"seekbar_used"}},
        {"level and birth year change", std::make_shared<Touch>(),
         [](AppState& s) {
             s.userData.userLevel = 2.5;
             s.userData.onboarding.birthYear = 1990;
         },
         {"info user_level", "info birthyear"}},
        {"launch sets the level even when unchanged", std::make_shared<LoadingLogic::LoadApp>(), none, {"info user_level"}},
        {"contact support", std::make_shared<Mivell::CustomerSupport::OpenCustomerSupportEmail>("support", std::nullopt,
                                                                                                 std::nullopt,
                                                                                                 Mivell::CustomerSupport::RequestType::customerSupport),
         none, {"contact_support_tapped"}},
        {"survey liked", std::make_shared<Mivell::Review::AnswerSurvey>(Mivell::Models::Review::UserReviewPreference::like),
         [](AppState& s) { s.mivell.review().userPreference = Mivell::ReviewState::UserPreference::like; },
         {"review_flow_question_answered with data", "info review_status"}},
        {"survey without preference", std::make_shared<Mivell::Review::AnswerSurvey>(Mivell::Models::Review::UserReviewPreference::like),
         none, {"review_flow_question_answered", "info review_status"}},
        {"a side effect never updates properties from the state", std::make_shared<LiveMetrics::TrackSeekbarUsed>(),
         [](AppState& s) { s.userData.userLevel = 2.5; }, {"seekbar_used"}},
    };
    for (const auto& row : cases) {
        auto recorder = std::make_shared<Recorder>();
        auto manager = std::make_shared<Mivell::AnalyticsManagerImpl>();
        manager->setup({{recorder}, Metrics::trackingTasks(), std::make_shared<Tavlo::TavloNoop>(), false}, {});
        AppState before;
        // Starts as a copy, so the two states differ only by what the row edits; a property
        // reported for an unchanged state must come from the action, as with the launch row.
        AppState after = before;
        row.after(after);
        manager->runTrackingTasks(std::make_shared<const AppState>(before), std::make_shared<const AppState>(after), *row.action);
        // Compares the whole list, so an extra event or property fails the row just as a missing
        // one does.
        EXPECT_EQ(recorder->lines, row.expected) << row.name;
    }
}

TEST(MetricsCatalogue, EventsComeBeforeUserProperties) {
    const auto& all = Metrics::trackingTasks();
    const auto& events = Metrics::Events::trackingTasks();
    const auto& userInfo = Metrics::UserInfo::trackingTasks();
    // Has to be an assertion that stops the test: the comparisons below walk the full list by the
    // lengths of the two parts and would run past its end if it were shorter. Equal sizes also
    // rule out extra tasks after both parts.
    ASSERT_EQ(all.size(), events.size() + userInfo.size());
    EXPECT_TRUE(std::equal(events.begin(), events.end(), all.begin()));
    EXPECT_TRUE(std::equal(userInfo.begin(), userInfo.end(), all.begin() + static_cast<std::ptrdiff_t>(events.size())));
}

TEST(MetricsCatalogue, ParameterRules) {
    EXPECT_EQ(Metrics::formattedUserLevel(1.0), "1.00");
    // Two decimals are always written, and the last one is rounded: 2.456 becomes 2.46, not 2.45.
    EXPECT_EQ(Metrics::formattedUserLevel(2.456), "2.46");

    struct TimeCase {
        const char* name;
        Tavlo::TavloDictionary current;
        double seconds;
        bool quit;
        Tavlo::TavloDictionary expected;
    };
    // Fractions of a second are dropped, not rounded: 42.99 gives 42, and 100 plus 125.9 gives
    // 225. Quitting leaves the completed count out of the result instead of repeating the old 3. A
    // stored value of the wrong kind, such as the text "9" or the floating 2.0, counts as zero, so
    // the totals restart at 10 and 1.
    const std::vector<TimeCase> times{
        {"quit after 125.9 s", {{"seconds_in_classes", 100}, {"classes_completed_count", 3}}, 125.9, true,
         {{"seconds_in_classes", 225}}},
        {"completed", {{"seconds_in_classes", 100}, {"classes_completed_count", 3}}, 60.2, false,
         {{"seconds_in_classes", 160}, {"classes_completed_count", 4}}},
        {"first class", {}, 42.99, false, {{"seconds_in_classes", 42}, {"classes_completed_count", 1}}},
        {"stored values of another kind restart", {{"seconds_in_classes", "9"}, {"classes_completed_count", 2.0}}, 10, false,
         {{"seconds_in_classes", 10}, {"classes_completed_count", 1}}},
    };
    for (const auto& row : times)
        EXPECT_EQ(Metrics::classTimeProperties(row.current, row.seconds, row.quit), row.expected) << row.name;

    using Type = Backend::Settings::RecommendedOnboardingDurationType;
    using Level = Models::UserLevel;
    struct LengthCase {
        Type setting;
        std::optional<Level> level;
        const char* expected;
    };
    // A fixed setting wins over the level, so m15 gives "15" even to an advanced user. Only the
    // computed setting looks at the level: a beginner gets "15", and the other levels or no level
    // at all get "30".
    for (const auto& row : std::vector<LengthCase>{{Type::m15, Level::advanced, "15"},
                                                   {Type::m30, Level::beginner, "30"},
                                                   {Type::computed, Level::beginner, "15"},
                                                   {Type::computed, Level::intermediate, "30"},
                                                   {Type::computed, Level::advanced, "30"},
                                                   {Type::computed, std::nullopt, "30"}})
        EXPECT_EQ(Metrics::recommendedClassLength(row.setting, row.level), row.expected);
}

namespace {

Models::ZaveClass sampleClass() {
    Models::ZaveClass zaveClass{};
    zaveClass.name = "Morning flow";
    zaveClass.duration = Models::ClassDuration::m30;
    zaveClass.focusId = Models::ContentID("focus-3");
    // The third id is not stored by any row, so a class with some sequences still absent must give
    // its parameters. The first stored one is beginner and the second advanced, and the expected
    // "advanced" shows that the first alone does not decide the level.
    zaveClass.sequences = {Models::ContentID("s1"), Models::ContentID("s2"), Models::ContentID("missing")};
    return zaveClass;
}

void addSequence(AppState& state, const char* id, Models::Level level) {
    Mivell::Resource<Models::Sequence> resource{
        id, "en", std::nullopt, std::nullopt,
        Models::Sequence{"flow", level, "standing", "standing", {}, *Foundation::URL::string("https://m.example/s"), {}, 30}};
    // The key has to equal an id in the class's sequence list, since that is the link between the
    // class and its downloaded content.
    state.mivell.remoteContents().resources.sequences.insert_or_assign(Models::ContentID(id), resource);
}

} // namespace

TEST(MetricsCatalogue, ClassParametersFollowTheShownClass) {
    using ClassType = UIState::ClassDetailState::ClassType;
    struct Case {
        const char* name;
        std::optional<ClassType> shown;
        bool downloaded;
        Tavlo::TavloDictionary expected;
    };
    // The result is all or nothing: without a shown class, a stored sequence or a started course
    // the dictionary is empty, not partly filled. The daily class name is added for daily classes
    // only.
    const std::vector<Case> cases{
        {"no class shown", std::nullopt, true, {}},
        {"daily class", ClassType::daily(sampleClass()), true,
         {{"class_type", "daily"}, {"class_level", "advanced"}, {"focus_id", "focus-3"}, {"class_length", "30"},
          {"daily_class_name", "Morning flow"}}},
        {"free class", ClassType::free(sampleClass()), true,
         {{"class_type", "free"}, {"class_level", "advanced"}, {"focus_id", "focus-3"}, {"class_length", "30"}}},
        {"no sequence downloaded", ClassType::free(sampleClass()), false, {}},
        {"course without a started course", ClassType::course(), true, {}},
    };
    for (const auto& row : cases) {
        AppState state;
        state.uiState.classDetail.currentClassType = row.shown;
        if (row.downloaded) {
            addSequence(state, "s1", Models::Level::beginner);
            addSequence(state, "s2", Models::Level::advanced);
        }
        EXPECT_EQ(Metrics::classParameters(state), row.expected) << row.name;
    }
}
