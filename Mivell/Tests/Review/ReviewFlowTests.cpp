#include "Mivell/Sources/Components/Review/ReviewWitness.hpp"

#include "Mivell/Sources/Common/Networking/Augurel/SetupResponse.hpp"
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportsInternalModels.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Mivell::ReviewState;
using Mivell::Models::Review::TriggerType;

ReviewState::Configuration config(std::int64_t soft, std::int64_t hard, std::int64_t maxRequests = 100,
                                  double minTime = 0, bool skipSurvey = true, double nativeChance = 0) {
    return {soft, hard, maxRequests, minTime, skipSurvey, nativeChance};
}

// A review flow over a slice in memory, a manual clock and scheduler, a seeded
// random source and recorded app actions.
struct Harness {
    ReviewState state;
    std::optional<std::string> version = "1.0";
    Foundation::Date now = Foundation::Date::timeIntervalSinceReferenceDate(800'000'000);
    std::mt19937_64 generator{42};
    std::shared_ptr<Oclund::TestScheduler> scheduler = std::make_shared<Oclund::TestScheduler>();
    bool appHasReviewAction = true, appHasNativeAction = true, appHasSurvey = true;
    std::vector<std::string> shown;  // "survey", "review", "native", "store:<url>", "storekit"
    Mivell::ReviewFlow flow{environment()};

    explicit Harness(ReviewState::Configuration configuration = config(1, 1)) { state._configuration = configuration; }

    Mivell::ReviewEnvironment environment() {
        Mivell::ReviewEnvironment env;
        env.readState = [this] { return state; };
        env.updateState = [this](const std::function<void(ReviewState&)>& change) { change(state); };
        env.appVersion = [this] { return version; };
        env.now = [this] { return now; };
        env.draw = [this] { return Mivell::Review::drawFrom(generator); };
        env.scheduler = scheduler;
        env.showSurvey = [this] { if (appHasSurvey) shown.push_back("survey"); return appHasSurvey; };
        env.showReview = [this] { if (appHasReviewAction) shown.push_back("review"); return appHasReviewAction; };
        env.showNativeReview = [this] { if (appHasNativeAction) shown.push_back("native"); return appHasNativeAction; };
        env.openURL = [this](const Foundation::URL& url) { shown.push_back("store:" + url.absoluteString()); };
        env.requestNativeReview = [this] { shown.push_back("storekit"); };
        env.appStoreID = "123";
        env.storeHost = "store.example";
        return env;
    }

    // Processes the triggers one by one (no delay); the numbers (from 1) of
    // those that started a flow.
    std::vector<int> run(const std::vector<TriggerType>& triggers) {
        std::vector<int> started;
        for (std::size_t i = 0; i < triggers.size(); ++i) {
            const auto before = state.requestsCountInCurrentVersion;
            flow.processTrigger(triggers[i]);
            scheduler->run();
            if (state.requestsCountInCurrentVersion != before) started.push_back(static_cast<int>(i + 1));
        }
        return started;
    }
};

std::vector<TriggerType> repeated(TriggerType trigger, int count) { return std::vector<TriggerType>(count, trigger); }

TEST(ReviewPolicy, ThresholdsAndLimitsDecideWhichTriggersStartTheFlow) {
    struct Case {
        const char* name;
        ReviewState::Configuration configuration;
        std::vector<TriggerType> triggers;
        std::vector<int> started;
    };
    const auto hard = TriggerType::hard, soft = TriggerType::soft;
    const std::vector<Case> cases{
        {"hard factor 3", config(1, 3), repeated(hard, 8), {1, 4, 7}},
        {"hard factor 1", config(1, 1), repeated(hard, 3), {1, 2, 3}},
        {"soft factor 8: a quarter before the first request", config(8, 1), repeated(soft, 17), {2, 8, 16}},
        {"soft factor 3 gives 1 before the first request", config(3, 1), repeated(soft, 4), {1, 3}},
        {"no request allowed in the version", config(1, 1, 0), repeated(hard, 3), {}},
        {"two requests per version", config(1, 1, 2), repeated(hard, 5), {1, 2}},
        {"hard factor 0 is read as 1", config(1, 0), repeated(hard, 2), {1, 2}},
        {"negative soft factor is read as 1", config(-4, 1), repeated(soft, 2), {1, 2}},
    };
    for (const auto& c : cases) {
        Harness h(c.configuration);
        EXPECT_EQ(h.run(c.triggers), c.started) << c.name;
        const auto hardCount = std::count(c.triggers.begin(), c.triggers.end(), hard);
        EXPECT_EQ(h.state.hardTriggerCount, hardCount) << c.name << ": every trigger counts";
        EXPECT_EQ(h.state.softTriggerCount, static_cast<std::int64_t>(c.triggers.size()) - hardCount) << c.name;
    }
}

TEST(ReviewPolicy, ReadNumbersAreClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { ReviewState::Configuration in, out; };
    for (const auto& [in, out] : std::initializer_list<Case>{
             {config(0, -3, -1, -5, false, 1.5), config(1, 1, 0, 0, false, 1)},
             {config(8, 3, 2, 3600, true, 0.25), config(8, 3, 2, 3600, true, 0.25)},
             {config(1, 1, 1, nan, true, nan), config(1, 1, 1, 0, true, 0)},
             {config(1, 1, 1, 1, true, -0.5), config(1, 1, 1, 1, true, 0)}})
        EXPECT_EQ(Mivell::Review::clamped(in), out);
}

TEST(ReviewPolicy, TooSoonAfterARequestPostponesToTheNextTrigger) {
    Harness h(config(8, 3, 100, 3600));
    h.state.lastAppVersion = "1.0";
    h.state.lastRequestDate = h.now - 100;
    h.state.requestsCountInCurrentVersion = 1;
    EXPECT_EQ(h.run({TriggerType::hard}), std::vector<int>{});
    EXPECT_TRUE(h.state.shouldBypassTriggerCount);
    EXPECT_EQ(h.run({TriggerType::soft}), std::vector<int>{}) << "still within the minimum time";
    h.now = h.now + 3600;
    EXPECT_EQ(h.run({TriggerType::soft}), std::vector<int>{1}) << "soft count 2 is off the threshold but passes";
    EXPECT_FALSE(h.state.shouldBypassTriggerCount);
    EXPECT_EQ(h.state.lastRequestDate, h.now);
}

TEST(ReviewPolicy, AnswersAndReviewedVersionStopRequests) {
    Harness h(config(1, 1, 100, 0, /*skipSurvey*/ false));
    h.run({TriggerType::hard});
    EXPECT_EQ(h.shown, std::vector<std::string>{"survey"});
    h.flow.answerSurvey(ReviewState::UserPreference::like);
    h.run({TriggerType::hard});
    EXPECT_EQ(h.shown.back(), "review");
    h.flow.answerSurvey(ReviewState::UserPreference::dislike);
    EXPECT_EQ(h.run(repeated(TriggerType::hard, 3)), std::vector<int>{});

    Harness reviewed;
    reviewed.state.lastReviewedVersion = "1.0";
    EXPECT_EQ(reviewed.run({TriggerType::hard}), std::vector<int>{});
    reviewed.version = "1.1";
    EXPECT_EQ(reviewed.run({TriggerType::hard}), std::vector<int>{1}) << "a new version may be reviewed again";
}

TEST(ReviewPolicy, NewVersionResetsCountersBeforeCounting) {
    Harness h(config(8, 3));
    h.state.lastAppVersion = "1.0";
    h.state.softTriggerCount = 5;
    h.state.hardTriggerCount = 2;
    h.state.requestsCountInCurrentVersion = 1;
    h.state.shouldBypassTriggerCount = true;
    h.version = "2.0";
    h.run({TriggerType::soft});
    EXPECT_EQ(h.state.lastAppVersion, "2.0");
    EXPECT_EQ(h.state.softTriggerCount, 1);
    EXPECT_EQ(h.state.hardTriggerCount, 0);
    EXPECT_EQ(h.state.requestsCountInCurrentVersion, 0);
    EXPECT_FALSE(h.state.shouldBypassTriggerCount);
}

TEST(ReviewPolicy, NativeChanceFollowsTheSeededDraw) {
    for (double chance : {0.0, 1.0, 0.5}) {
        Harness h(config(1, 1, 1000, 0, true, chance));
        h.run(repeated(TriggerType::hard, 200));
        const auto native = std::count(h.shown.begin(), h.shown.end(), "native");
        const auto own = std::count(h.shown.begin(), h.shown.end(), "review");
        EXPECT_EQ(native + own, 200);
        if (chance == 0.0) {
            EXPECT_EQ(native, 0);
        } else if (chance == 1.0) {
            EXPECT_EQ(own, 0);
        } else {
            EXPECT_TRUE(native > 70 && own > 70) << native << " native of 200";
        }
    }
}

TEST(ReviewFlow, WithoutAppActionsTheStoreIsReachedOncePerVersion) {
    Harness store;
    store.appHasReviewAction = false;
    store.run(repeated(TriggerType::hard, 3));
    EXPECT_EQ(store.shown, std::vector<std::string>{"store:itms-apps://store.example/us/app/pages/id123?mt=8&uo=4&action=write-review"});
    EXPECT_EQ(store.state.lastReviewedVersion, "1.0");

    Harness native(config(1, 1, 100, 0, true, 1.0));
    native.appHasNativeAction = false;
    native.run(repeated(TriggerType::soft, 3));
    EXPECT_EQ(native.shown, std::vector<std::string>{"storekit"});
}

TEST(ReviewFlow, DelayedTriggersWaitForTheTimerAndCoalesce) {
    Harness h;
    h.appHasReviewAction = false;
    h.flow.processTrigger(TriggerType::hard, 10);
    h.flow.processTrigger(TriggerType::hard, 10);
    h.flow.processTrigger(TriggerType::soft, 10);
    EXPECT_EQ(h.flow.pendingTriggerCount(), 3u);
    h.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(9));
    EXPECT_EQ(h.state.hardTriggerCount, 0) << "nothing is counted before the delay";
    h.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(1));
    EXPECT_EQ(h.flow.pendingTriggerCount(), 0u);
    EXPECT_EQ(h.state.hardTriggerCount, 2);
    EXPECT_EQ(h.state.softTriggerCount, 1);
    EXPECT_EQ(h.state.requestsCountInCurrentVersion, 1);
    EXPECT_EQ(h.shown.size(), 1u) << "one flow for the batch";
    EXPECT_FALSE(h.scheduler->advanceToNext()) << "one timer for the batch";
}

TEST(ReviewFlowDeathTest, NoAppVersionStops) {
    Harness h;
    h.version.reset();
    EXPECT_DEATH(h.flow.processTrigger(TriggerType::soft), "Fatal error");
}

TEST(RemoteSettings, GiveTheReviewConfigurationAndTheSealingSettings) {
    const auto link = *Foundation::URL::string("https://legal.example/terms");
    const Mivell::Augurel::MivellRemoteConfiguration remote{.softTriggersFactor = 8,
                                                            .hardTriggersFactor = 3,
                                                            .reviewMaxRequestsPerVersion = 2,
                                                            .reviewMinTimeBetweenRequests = 3600,
                                                            .reviewSkipSurvey = true,
                                                            .reviewShowNativePromptChance = 0.25,
                                                            .tosVersion = "1",
                                                            .tosURL = link,
                                                            .tosEffectiveDateString = "",
                                                            .pnVersion = "1",
                                                            .pnURL = link,
                                                            .tavloTecnicalEvents = {},
                                                            .tavloProfilingOnlyEvents = {},
                                                            .isTestFlight = false,
                                                            .isBaselineUser = false,
                                                            .experiments = {},
                                                            .minRequiredBuildVersion = {},
                                                            .encryptionAlgorithm = "RSA2048PKCS1",
                                                            .encryptionKeyID = "k1",
                                                            .encryptionPublicKey = "key",
                                                            .skanStrategy = {}};
    EXPECT_EQ(Mivell::Review::configuration(remote), config(8, 3, 2, 3600, true, 0.25));
    const auto sealing = Mivell::Models::Authentication::Encryption::from(remote);
    EXPECT_EQ(std::tie(sealing.algorithm, sealing.keyID, sealing.publicKey),
              std::tie(remote.encryptionAlgorithm, remote.encryptionKeyID, remote.encryptionPublicKey));
}

TEST(ReviewState, ConfigurationCodesAllSixKeysAndRequiresThem) {
    ReviewState state;
    state._configuration = config(8, 3, 2, 3600.5, true, 0.25);
    const auto data = Foundation::JSONEncoder().encode(state);
    ASSERT_TRUE(data);
    const auto back = Foundation::JSONDecoder().decode<ReviewState>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, state);
    EXPECT_FALSE(Foundation::JSONDecoder().decode<ReviewState::Configuration>(
        std::string_view(R"({"softTriggersFactor":1,"hardTriggersFactor":1,"reviewMaxRequestsPerVersion":1,)"
                         R"("reviewMinTimeBetweenRequests":1,"shouldSkipSurvey":true})")));
}

} // namespace

namespace {

TEST(ReviewWitness, ClosuresReachTheFlow) {
    Harness h;
    h.appHasReviewAction = false;
    auto env = h.environment();
    auto flow = std::make_shared<Mivell::ReviewFlow>(env);
    const auto witness = Mivell::ReviewWitness::live(flow);
    witness.answerSurvey(ReviewState::UserPreference::like);
    EXPECT_EQ(h.state.userPreference, ReviewState::UserPreference::like);
    witness.processTrigger(TriggerType::hard, std::nullopt);
    h.scheduler->run();
    EXPECT_EQ(h.state.hardTriggerCount, 1);
    EXPECT_EQ(h.shown.size(), 1u);
    h.state.lastAppVersion = "1.0";
    witness.openStoreKitReview();
    EXPECT_EQ(h.shown.back(), "storekit");
}

} // namespace
