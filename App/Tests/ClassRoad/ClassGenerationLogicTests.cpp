// The daily class and the course classes through a real store with a manual
// clock in Paris time and seeded draws.
#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Tests/ClassRoad/ClassRoadSupport.hpp"

#include <cmath>
#include <limits>
#include <set>

using namespace ClassRoadTests;
using Models::ClassDuration;

namespace {

// One choice of focus for both the started course and the expected results, so the two cannot
// drift apart.
Models::ContentID firstFocus() { return focusIds()[0]; }

} // namespace

TEST(DailyClass, OncePerDayOfTheUsersCalendar) {
    // Not yet onboarded: nothing.
    AppState fresh = readyState();
    // A course is started as well, which leaves the missing onboarding as the one reason why no
    // class is made.
    fresh.userData.onboarding.passed = false;
    startCourse(fresh, firstFocus(), 0);
    Road waiting(fresh, 7, at(0, 1));
    waiting.run(ClassLogic::GenerateDailyClassIfNeeded());
    EXPECT_FALSE(waiting.courses().dailyClass);

    AppState initial = readyState();
    startCourse(initial, firstFocus(), 0);
    // Seed 7, with the clock one minute past midnight, so that almost the whole day lies between
    // the first run and the next one.
    Road road(initial, 7, at(0, 1));
    road.run(ClassLogic::GenerateDailyClassIfNeeded());
    ASSERT_TRUE(road.courses().dailyClass);
    // Has to be a copy: the later runs change the state, and a reference would end up being
    // compared with itself.
    const auto first = road.courses().dailyClass->zaveClass;
    EXPECT_EQ(first.creationDate, at(0, 1));
    EXPECT_FALSE(road.courses().dailyClass->isCompleted);

    road.clock.set(at(23, 59));
    road.run(ClassLogic::GenerateDailyClassIfNeeded());
    EXPECT_EQ(road.courses().dailyClass->zaveClass, first);

    // A new day replaces the class. The creation date is compared rather than the content, since a
    // second draw may well give a similar class.
    road.clock.set(at(0, 1, 11));
    road.run(ClassLogic::GenerateDailyClassIfNeeded());
    EXPECT_EQ(road.courses().dailyClass->zaveClass.creationDate, at(0, 1, 11));
}

TEST(DailyClass, TheFreeClassCoverComesFromAnotherFocus) {
    const auto& content = sampleContent();
    std::set<std::string> dailyFocuses;
    // Each seed gets a new state and store, so no earlier class can influence the draw, and a
    // failure can be repeated from the seed it prints.
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        AppState initial = readyState();
        startCourse(initial, firstFocus(), 0);
        Road road(initial, seed, at(12));
        road.run(ClassLogic::GenerateDailyClassIfNeeded());
        ASSERT_TRUE(road.courses().dailyClass) << seed;
        const auto& daily = road.courses().dailyClass->zaveClass;
        dailyFocuses.insert(daily.focusId.rawValue);
        const auto& cover = road.courses().freeClassCoverImage;
        ASSERT_TRUE(cover) << seed;
        // The cover is only an image, so its focus is found by searching. Without found, an image
        // belonging to no focus would pass the second check unnoticed.
        bool fromDailyOrCourse = false, found = false;
        for (const auto& [id, focus] : content.focuses) {
            const auto& images = focus.appDefined.images;
            if (std::find(images.begin(), images.end(), *cover) == images.end()) continue;
            found = true;
            // The search goes on after a match, so an image shared by several focuses fails as
            // soon as one of them is the daily or the course's focus.
            if (id == daily.focusId || id == firstFocus()) fromDailyOrCourse = true;
        }
        EXPECT_TRUE(found) << seed;
        EXPECT_FALSE(fromDailyOrCourse) << seed;
    }
    // Some draws change the focus, some keep the course's.
    EXPECT_GT(dailyFocuses.size(), 1u);
    EXPECT_TRUE(dailyFocuses.contains(firstFocus().rawValue));
}

TEST(DailyClass, ContentWithOneFocusKeepsTheCoursesFocus) {
    // Only the course's focus, and one where the other focuses weigh nothing.
    AppResourceContainer single = sampleContent();
    // The loop header has no increment because erase already returns the next iterator; advancing
    // an erased one would be undefined.
    for (auto it = single.focuses.begin(); it != single.focuses.end();)
        it = it->first == firstFocus() ? std::next(it) : single.focuses.erase(it);
    AppResourceContainer weightless = sampleContent();
    // Zero, negative, NaN and infinite weights are dealt out in turn to the other focuses; a fifth
    // one would get 0 again. All of them must count as no weight.
    const double weights[] = {0, -3, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    std::size_t i = 0;
    for (auto& [id, focus] : weightless.focuses)
        if (id != firstFocus()) focus.appDefined.dailyClassWeight = weights[i++ % 4];
    // Pointers, because an initializer list of the containers themselves would copy both.
    for (const auto* content : {&single, &weightless}) {
        // Several seeds, since a single draw could hit the course's focus by luck.
        for (std::uint64_t seed = 1; seed <= 8; ++seed) {
            AppState initial = readyState(*content);
            startCourse(initial, firstFocus(), 0);
            Road road(initial, seed, at(12));
            road.run(ClassLogic::GenerateDailyClassIfNeeded());
            ASSERT_TRUE(road.courses().dailyClass) << seed;
            EXPECT_EQ(road.courses().dailyClass->zaveClass.focusId, firstFocus()) << seed;
        }
    }
}

TEST(WeightedChoice, WeightsThatAreNotPositiveNumbersCountAsZero) {
    // One source serves both parts of the test, so a change to the cases may shift the draws
    // counted further down. The tolerance there allows for it.
    const auto random = RandomSource::seeded(3);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<std::pair<int, double>> entries;
        std::optional<int> only;  // the one value that can come, none: no choice
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{{1, 0}, {2, 0}}, std::nullopt},
        {{{1, -5}, {2, nan}, {3, inf}}, std::nullopt},
        {{{1, 0}, {2, 4}, {3, -1}}, 2},
        {{{1, nan}, {2, 0}, {3, 0.5}}, 3},
    };
    // Twenty draws per case, so that a weight wrongly taken as positive has a fair chance to show.
    // An empty only must match an empty result, not a default value.
    for (const auto& c : cases)
        for (int draw = 0; draw < 20; ++draw) EXPECT_EQ(ClassLogic::weightedRandomElement(c.entries, random), c.only);

    // 70/30 over many draws.
    int harder = 0;
    // Dereferencing is fine here because both weights are positive, so there is a choice in each
    // draw.
    for (int draw = 0; draw < 10000; ++draw)
        if (*ClassLogic::weightedRandomElement<int>({{1, 70}, {2, 30}}, random) == 1) ++harder;
    // Accepts 6800 to 7200 hits. The standard deviation of the share is about 0.0046, so the
    // margin is more than four of them.
    EXPECT_NEAR(harder / 10000.0, 0.7, 0.02);
}

// A class is due when the stored count is not above the progress. With 2 stored at progress 5, an
// ordinary run adds one and gives 3, while a user with the earlier app's table is filled up to
// progress plus one, which is 6. With 4 stored at progress 3 nothing is due, and 14 stored at
// progress 14 gain none either.
TEST(CourseClasses, CatchingUpWithTheEarlierAppsTable) {
    struct Case {
        std::int64_t progress;
        std::size_t stored;
        bool legacy;
        // None stands for the duration the course was started with, m60 in this test.
        std::optional<ClassDuration> duration;
        std::size_t expected;
    };
    for (auto c : std::initializer_list<Case>{{5, 2, true, std::nullopt, 6},
                                              {5, 2, false, std::nullopt, 3},
                                              {3, 4, true, std::nullopt, 4},
                                              {3, 3, false, ClassDuration::m15, 4},
                                              {14, 14, true, std::nullopt, 14},
                                              {0, 0, false, std::nullopt, 1}}) {
        AppState initial = readyState();
        startCourse(initial, firstFocus(), 0, ClassDuration::m60);
        // This entry is all that separates the first two cases. Its 5 is not the progress, which
        // Seed sets on its own.
        if (c.legacy) initial.userData.oldAppSessionCompleted = {{"morning", 5}};
        Road road(initial);
        // Stored classes and the progress, made with the generator.
        struct Seed final : Vornic::StateUpdater<AppState> {
            Seed(std::int64_t p, std::size_t n, Models::ZaveClass k) : progress(p), count(n), zaveClass(std::move(k)) {}
            std::int64_t progress;
            std::size_t count;
            Models::ZaveClass zaveClass;
            void updateState(AppState& state) const override {
                // Takes the first started course, which is the right one only because the test
                // starts exactly one.
                auto& course = state.userData.courses.mutate().startedCourses.wrappedValue.begin()->second;
                // Copies of one placeholder are enough, since the checks on these classes go by
                // their count.
                course.classes.assign(count, zaveClass);
                course.progress = progress;
            }
        };
        Models::ZaveClass placeholder;
        placeholder.name = "done";
        // Must run before the generation below, which decides from the stored count and the
        // progress.
        road.run(Seed(c.progress, c.stored, placeholder));
        road.run(ClassLogic::GenerateCourseClassIfNeeded(0.25, c.duration));
        const auto& classes = road.course(firstFocus()).classes;
        ASSERT_EQ(classes.size(), c.expected) << c.progress << "/" << c.stored;
        // Starts behind the seeded placeholders, which carry neither the focus nor the modifier.
        // Where no class was added, the loop does nothing.
        for (std::size_t i = c.stored; i < classes.size(); ++i) {
            EXPECT_EQ(classes[i].focusId, firstFocus());
            EXPECT_EQ(classes[i].duration, c.duration.value_or(ClassDuration::m60));
            // An exact comparison works because 0.25 has an exact binary form.
            EXPECT_EQ(classes[i].userLevelModifier, 0.25);
        }
    }
}

// Content arriving after the generator was filled.
struct LoadContent final : Vornic::StateUpdater<AppState> {
    // Changes the state only. The generator keeps the tables it was filled with, and the next test
    // depends on that difference.
    void updateState(AppState& state) const override { state.mivell.remoteContents().resources = sampleContent(); }
};

TEST(ClassGeneratorFilling, OnceAndTheGeneratorsTablesDecide) {
    AppState empty = readyState(AppResourceContainer{});
    Road road(empty);  // filled at start, from empty content
    road.run(LoadContent());
    road.run(ClassGeneratorLogic::Initialize());  // not filled again
    road.forget();
    // The state knows the focus, the generator does not: nothing is made, nothing stops.
    road.run(ClassDetailsLogic::GoToFreeClass(ClassGenerator::DifficultyModifier::normal, firstFocus(), ClassDuration::m30));
    // Both are checked so that a refused request neither navigates nor leaves a half-prepared
    // class in the state.
    EXPECT_TRUE(road.navigations().empty());
    EXPECT_FALSE(road.state().uiState.classDetail.currentClassType);

    // Filled from loaded content, the same choice shows a class.
    Road loaded;
    loaded.run(ClassDetailsLogic::GoToFreeClass(ClassGenerator::DifficultyModifier::normal, firstFocus(), ClassDuration::m30));
    // Has to end the test on failure, as the next line reads the first element.
    ASSERT_EQ(loaded.navigations().size(), 1u);
    EXPECT_EQ(loaded.navigations()[0].id, "classDetails");
}

// The daily class is asked for on every return to the foreground, which may
// come before the generator is filled from the content.
TEST(ClassGeneratorFilling, BeforeTheGeneratorIsFilledNoClassIsMadeAndNothingStops) {
    AppState initial = readyState();
    startCourse(initial, firstFocus(), 0);
    // The final false leaves the generator unfilled, so Initialize further down is the first
    // filling.
    Road road(initial, 7, at(0, 1), false);
    road.run(ClassLogic::GenerateDailyClassIfNeeded());
    EXPECT_FALSE(road.courses().dailyClass);
    // With progress 0 and no stored class, a filled generator would make one here, as the 0/0 case
    // of the catching-up test shows.
    road.run(ClassLogic::GenerateCourseClassIfNeeded(0, std::nullopt));
    EXPECT_TRUE(road.course(firstFocus()).classes.empty());
    road.run(
        ClassDetailsLogic::GoToFreeClass(ClassGenerator::DifficultyModifier::normal, firstFocus(), ClassDuration::m30));
    EXPECT_TRUE(road.navigations().empty());

    // Once filled, the course's class is made.
    road.run(ClassGeneratorLogic::Initialize());
    // The same request now succeeds. One class and not two also shows that the refused attempt was
    // not kept for later.
    road.run(ClassLogic::GenerateCourseClassIfNeeded(0, std::nullopt));
    EXPECT_EQ(road.course(firstFocus()).classes.size(), 1u);
}

TEST(RecommendedDuration, ComputedFromExperience) {
    using Type = Backend::Settings::RecommendedOnboardingDurationType;
    struct Case {
        Type setting;
        std::optional<Models::UserLevel> experience;
        ClassDuration expected;
    };
    // Computed gives m15 to beginners and m30 to everyone else, including users with no stated
    // experience. A fixed setting wins over the experience, so the last two rows pair each with a
    // user for whom computing would give the other duration.
    for (auto c : std::initializer_list<Case>{{Type::computed, Models::UserLevel::beginner, ClassDuration::m15},
                                              {Type::computed, Models::UserLevel::intermediate, ClassDuration::m30},
                                              {Type::computed, Models::UserLevel::advanced, ClassDuration::m30},
                                              {Type::computed, std::nullopt, ClassDuration::m30},
                                              {Type::m15, Models::UserLevel::advanced, ClassDuration::m15},
                                              {Type::m30, Models::UserLevel::beginner, ClassDuration::m30}})
        EXPECT_EQ(ClassLogic::recommendedClassDuration(c.setting, c.experience), c.expected);
}
