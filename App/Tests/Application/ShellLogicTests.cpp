/*
 * Exercises the app's shell logic: migrations, keyboard and lifecycle actions, orientations,
 * settings, alerts and staff tools. State updaters that need no store are applied directly to a
 * state. Actions with side effects go through a real store whose first interceptor records them by
 * type name and swallows navigation and chosen actions before they run. Because side effects
 * finish on the main queue, such tests dispatch, pump the queue until a condition holds, and drain
 * it before claiming that nothing happened. Tests that touch files or the keychain first put a
 * temporary sandbox in place, and the alert tests launch an emulated application.
 */
#include "App/Application/AppDelegate.hpp"
#include "App/Application/AppSettings.hpp"
#include "App/Application/AppStaffActions.hpp"
#include "App/Application/PersistenceKey.hpp"
#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/CoachMessages/CoachMessageLogic.hpp"
#include "App/Logic/Downloads/DownloadLogic.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Logic/LogicDependencies.hpp"
#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Logic/Shell/AlertLogic.hpp"
#include "App/Logic/Shell/LifecycleLogic.hpp"
#include "App/Logic/Shell/Migrations.hpp"
#include "App/Logic/Shell/Screen.hpp"
#include "App/UI/Player/BackgroundAudio/ZaveBackgroundAudioManager.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Controls/UIPasteboard.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Progress comes before level, and both have the same integer type, so swapped arguments would
// compile. A call with 9, 3 means progress 9 within level 3.
Models::CourseData::StartedCourse startedCourse(const char* id, std::int64_t progress, std::int64_t level) {
    Models::CourseData::StartedCourse course;
    course.focusId = id;
    course.progress = progress;
    course.level = level;
    return course;
}

// --- A store over the app state whose navigation the test plays ------------

struct ShellRecorded {
    // The interceptor, the route lookup and currentLocale take this lock for each access to the
    // fields below.
    std::mutex mutex;
    std::vector<std::string> actions;  // type names, in the order they reached the store
    // Names are compared with the exact dynamic type of an action, so an entry for a base class
    // doesn't catch its subclasses. Fill it before dispatching.
    std::set<std::string> standIns;    // type names that are recorded and not run
    std::vector<std::string> shown;
    // What the store's dependencies report as the routes now showing. The test sets it, since no
    // real navigation runs.
    std::vector<std::string> onScreen;
    std::string locale = "en_US";  // the framework's current locale
};

// Plays three parts for the side effects: the store's container, the source of the logic's
// dependencies and the source of the locale. currentLocale reads through the recorded pointer, so
// that must be set before anything asks for a locale.
struct Deps final : Vornic::SideEffectDependencyContainer, LogicDependenciesProvider, LifecycleLogic::LocaleSource {
    LogicDependencies logic;
    std::shared_ptr<ShellRecorded> recorded;
    const LogicDependencies& logicDependencies() const override { return logic; }
    Foundation::Locale currentLocale() const override {
        std::lock_guard lock(recorded->mutex);
        return Foundation::Locale(recorded->locale);
    }
};

using Store = Vornic::Store<AppState, Deps>;

// A store with its record. The record is shared with the closures inside the store, so it stays
// alive as long as either side needs it. Tests prepare it after construction and before the first
// run.
struct Harness {
    std::shared_ptr<ShellRecorded> recorded = std::make_shared<ShellRecorded>();
    std::shared_ptr<Store> store;

    explicit Harness(AppState initial = AppState()) {
        auto record = recorded;
        Vornic::Interceptor standIn = [record](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
            return [record, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
                {
                    // The reference is taken first because typeid needs a dereferenced polymorphic
                    // object to give the type of the actual action and not that of the pointer.
                    const Vornic::Dispatchable& dispatched = *action;
                    // The lock ends with this block. std::mutex is not recursive, so holding it
                    // any longer would deadlock with the second lock below, or with an action that
                    // reads the routes or the locale while it runs under next.
                    std::lock_guard lock(record->mutex);
                    record->actions.push_back(typeid(dispatched).name());
                    // An empty result ends the action here: it counts as dispatched, but its side
                    // effect never starts and the later interceptors don't see it.
                    if (record->standIns.contains(typeid(dispatched).name())) return std::any();
                }
                // A cast instead of a name comparison, so subclasses of Show are caught too. The
                // id is kept and no screen is presented.
                if (auto show = dynamic_cast<const Sardel::Show*>(action.get())) {
                    std::lock_guard lock(record->mutex);
                    record->shown.push_back(show->id);
                    return std::any();
                }
                return next(action);
            };
        };
        store = std::make_shared<Store>(
            std::vector<Vornic::Interceptor>{standIn}, [initial] { return initial; },
            [record](Vornic::DispatchFunction, Store::GetState) {
                auto deps = std::make_shared<Deps>();
                deps->recorded = record;
                // Reads the record at the time of the call, so routes set after the store was made
                // still count. The other members of the logic's dependencies keep their defaults;
                // an action that needs one of them has to be stood in for or given it here.
                deps->logic.currentRoutableIdentifiers = [record] {
                    std::lock_guard lock(record->mutex);
                    return record->onScreen;
                };
                return deps;
            });
    }

    // Dispatches one action and pumps the main queue until its promise settles, which gives the
    // asynchronous store a synchronous face. Settling covers the action itself; work it starts
    // without waiting may still be on its way, so tests that look for such work pump again.
    template <class A>
    tl::expected<void, Foundation::Error> run(A&& action) {
        auto dispatched = store->dispatch(std::forward<A>(action));
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !dispatched.isPending(); }));
        // The original reason of the rejection is replaced by a fixed error, so a failing test
        // learns that the action was rejected but not why.
        if (dispatched.isRejected()) return tl::unexpected(Foundation::Error("ShellLogicTests", 1, "rejected"));
        return {};
    }
};

// Makes a state as the first internal migration finds it: the old per-course counts, and a
// resource for each focus that counts as downloaded. Just the id of a resource is filled in. With
// an empty list the content looks as if it had not arrived yet.
AppState withOldCounts(std::map<std::string, std::int64_t> counts, std::vector<std::string> downloadedFocuses) {
    AppState state;
    state.userData.oldAppSessionCompleted = std::move(counts);
    auto& focuses = state.mivell.remoteContents().resources.focuses;
    for (const auto& id : downloadedFocuses) {
        Mivell::Resource<Models::Focus> resource;
        resource.id = id;
        focuses.emplace(Models::ContentID(id), resource);
    }
    return state;
}

// Applies the updater straight to the state, without a store, so the result is there on return and
// the test chooses the date that is written.
void applyMigration(AppState& state, Foundation::Date now) { UpdateStateForInternalIntegration1(now).updateState(state); }

// Makes the missing parent folders too, so a case can name a nested file directly.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

} // namespace

// --- Route ids ---------------------------------------------------------------

TEST(Screen, RawValuesAreTheCaseNamesExactlyAndUnique) {
    // Inserting into a set fails on a repeated text, so two screens with the same name are
    // noticed, and the way back from text must reach the same screen. The count below has to
    // change whenever a screen is added or removed.
    std::set<std::string> seen;
    for (Screen screen : allScreens()) {
        const std::string text(toString(screen));
        EXPECT_TRUE(seen.insert(text).second) << text;
        EXPECT_EQ(screenFromString(text), screen);
    }
    EXPECT_EQ(seen.size(), 31u);
    EXPECT_EQ(toString(Screen::mainTabbar), "mainTabbar");
    EXPECT_EQ(screenFromString("MainTabbar"), std::nullopt);
    EXPECT_EQ(screenFromString(""), std::nullopt);
}

// --- Internal migration 1 ----------------------------------------------------

TEST(InternalMigration1, TheOldCountsBecomeCoursesAndSessions) {
    const auto now = Foundation::Date::timeIntervalSince1970(1'800'000'000);
    // The 20 old sessions of 4456 are one full course of 14 and 6 classes of the next: completed
    // once, progress 6, level 2. The counts under 4461, 9999 and 4459 add no session, so the total
    // stays at 20. The downloaded postnatal and strength focuses get no entry, as no old count
    // leads to them.
    AppState state = withOldCounts({{"4456", 20}, {"4461", 9}, {"9999", 3}, {"4459", 4}},
                                   {"focus_core_zave", "focus_postnatal", "focus_strength"});
    applyMigration(state, now);
    const auto& courses = *state.userData.courses;
    ASSERT_EQ(courses.completedCourses.wrappedValue.size(), 1u);
    const auto& completed = courses.completedCourses.wrappedValue.at(Models::ContentID("focus_core_zave"));
    EXPECT_EQ(completed.times, 1);
    EXPECT_EQ(completed.lastCompletionDate, now);
    ASSERT_EQ(courses.startedCourses.wrappedValue.size(), 1u) << "4459 maps to a focus that is not downloaded";
    const auto& started = courses.startedCourses.wrappedValue.at(Models::ContentID("focus_core_zave"));
    EXPECT_EQ(started.progress, 6);
    EXPECT_EQ(started.level, 2);
    EXPECT_EQ(started.classDuration, Models::ClassDuration::m30);
    EXPECT_TRUE(started.classes.empty());
    EXPECT_FALSE(started.lastClassDate);
    ASSERT_EQ(state.userData.profile->zaveSessions.size(), 20u);
    EXPECT_EQ(state.userData.profile->zaveSessions.front().duration, 900);
    // The number of the last internal migration applied. It is what keeps a later run from
    // counting the same sessions again.
    EXPECT_EQ(state.internalMigration, 1);
}

TEST(InternalMigration1, RunsOnceAndNeverLosesACourse) {
    const auto now = Foundation::Date::timeIntervalSince1970(1'800'000'000);
    // 20 gives core one completed course. -5 is taken as 0, which still starts strength at level 1
    // with progress 0. 30 is two full courses of 14 and 2 more classes, so level 3 with progress
    // 2. The sessions add up to 20 + 0 + 30 = 50.
    AppState state = withOldCounts({{"4456", 20}, {"4458", -5}, {"4462", 30}}, {"focus_core_zave", "focus_strength", "focus_better_posture"});
    auto& mine = state.userData.courses.mutate();
    // Progress the user made in this app before the content arrived stays.
    mine.startedCourses.wrappedValue[Models::ContentID("focus_better_posture")] = startedCourse("focus_better_posture", 9, 3);
    // This focus has neither an old count nor downloaded content, so its entry has to come through
    // the migration untouched.
    mine.startedCourses.wrappedValue[Models::ContentID("focus_relaxation")] = startedCourse("focus_relaxation", 2, 1);
    // The old count of 30 would make 2 completions. The 4 already recorded are more, and the
    // larger number is kept.
    mine.completedCourses.wrappedValue[Models::ContentID("focus_better_posture")] = {"focus_better_posture", 4, now};
    applyMigration(state, now);
    const auto once = state;
    const auto& courses = *state.userData.courses;
    EXPECT_EQ(courses.startedCourses.wrappedValue.at(Models::ContentID("focus_relaxation")).progress, 2);
    EXPECT_EQ(courses.startedCourses.wrappedValue.at(Models::ContentID("focus_better_posture")).level, 3)
        << "level 3 progress 9 is further than the migrated level 3 progress 2";
    EXPECT_EQ(courses.startedCourses.wrappedValue.at(Models::ContentID("focus_better_posture")).progress, 9);
    EXPECT_EQ(courses.completedCourses.wrappedValue.at(Models::ContentID("focus_better_posture")).times, 4);
    const auto& strength = courses.startedCourses.wrappedValue.at(Models::ContentID("focus_strength"));
    EXPECT_EQ(strength.progress, 0) << "a negative count counts as none";
    EXPECT_EQ(strength.level, 1);
    EXPECT_EQ(state.userData.profile->zaveSessions.size(), 50u);

    // The second run gets a later date on purpose. If it did any work, the completion date of the
    // core course would move and the 50 sessions would be added again.
    applyMigration(state, Foundation::Date::timeIntervalSince1970(1'900'000'000));
    EXPECT_EQ(*state.userData.courses, *once.userData.courses);
    EXPECT_EQ(state.userData.profile->zaveSessions.size(), once.userData.profile->zaveSessions.size());
}

TEST(InternalMigration1, WithoutOldCountsTheCoursesStayAsTheyAre) {
    AppState state = withOldCounts({}, {"focus_core_zave"});
    state.userData.courses.mutate().startedCourses.wrappedValue[Models::ContentID("focus_core_zave")] = startedCourse("focus_core_zave", 5, 1);
    const auto before = *state.userData.courses;
    // With no counts to move there is nothing to wait for, so the migration is marked as applied
    // although it changed no course.
    applyMigration(state, Foundation::Date::now());
    EXPECT_EQ(*state.userData.courses, before);
    EXPECT_TRUE(state.userData.profile->zaveSessions.empty());
    EXPECT_EQ(state.internalMigration, 1);
}

TEST(InternalMigration1, OldCountsWaitForDownloadedCourses) {
    // There is a count but no downloaded focus to attach it to. Marking the migration as applied
    // now would lose the 20 sessions, so the number stays at 0 and the next run tries again.
    AppState state = withOldCounts({{"4456", 20}}, {});
    applyMigration(state, Foundation::Date::now());
    EXPECT_EQ(state.internalMigration, 0) << "still due";
    EXPECT_TRUE(state.userData.courses->startedCourses.wrappedValue.empty());
    EXPECT_TRUE(state.userData.profile->zaveSessions.empty());
}

TEST(InternalMigration1, DamagedCountsAreBoundedAndAddUpWithoutOverflow) {
    constexpr auto huge = std::numeric_limits<std::int64_t>::max();
    constexpr auto bound = AppMigrations::maxOldSessionCount;
    constexpr auto perCourse = Models::CourseData::classesPerCourse;
    // Counts far above, just above and exactly at the bound all end at the bound. Each is cut
    // before the adding, as two values near the largest 64-bit integer would already overflow the
    // sum. Five courses therefore give five times the bound.
    const auto result = AppMigrations::internalMigration1(
        {{"4455", huge}, {"4456", huge}, {"4458", huge - 1}, {"4459", bound + 1}, {"4460", bound}},
        [](const std::string&) { return true; }, Foundation::Date::now());
    EXPECT_EQ(result.sessions, 5 * bound);
    for (const char* focus : {"focus_relaxation", "focus_core_zave", "focus_strength", "focus_back_pain", "focus_weight_loss"}) {
        EXPECT_EQ(result.started.at(focus).progress, bound % perCourse) << focus;
        EXPECT_EQ(result.started.at(focus).level, bound / perCourse + 1) << focus;
        EXPECT_EQ(result.completed.at(focus).times, bound / perCourse) << focus;
    }

    // The state takes the bounded sessions at once.
    AppState state = withOldCounts({{"4456", huge}, {"4461", huge}}, {"focus_core_zave"});
    // Two huge counts are given, yet the expected total is a single bound: with only the core
    // focus downloaded, the two don't add up.
    applyMigration(state, Foundation::Date::timeIntervalSince1970(1'800'000'000));
    EXPECT_EQ(state.userData.profile->zaveSessions.size(), static_cast<std::size_t>(bound));
    EXPECT_EQ(state.internalMigration, 1);
}

TEST(InternalMigration1, TheSetUpStepAppliesTheBoundedCountsOnceTheContentIsReady) {
    AppState state = withOldCounts({{"4456", std::numeric_limits<std::int64_t>::max()}, {"4459", 20}},
                                   {"focus_core_zave", "focus_back_pain"});
    // The action looks at the state of the content, and nothing is downloaded in this test, so the
    // content is marked as ready by hand.
    state.mivell.appSetup().mivellStatuses.remoteContent = Mivell::Models::AppSetup::Status::ready();
    Harness h(state);
    ASSERT_TRUE(h.run(PerformInternalMigrations()));
    // The action may settle before its state update has gone through, so the test waits for the
    // migration number before it reads the rest.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return h.store->getState()->internalMigration == 1; }));
    const auto after = h.store->getState();
    // The damaged count is cut to the bound while the 20 of the other course are kept whole. 20
    // classes are one course of 14 and 6 more, hence the progress of 6 below.
    EXPECT_EQ(after->userData.profile->zaveSessions.size(), static_cast<std::size_t>(AppMigrations::maxOldSessionCount + 20));
    EXPECT_EQ(after->userData.courses->startedCourses.wrappedValue.at(Models::ContentID("focus_back_pain")).progress, 6);
}

TEST(InternalMigration1, ThePostnatalFocusNeverGetsAnEntry) {
    // Both old counts belong to the relaxation focus. The larger one is used and not the sum: 40
    // makes two courses of 14 with 12 classes left over, and 40 sessions, where adding would have
    // given 43. The predicate accepts every focus, so the missing postnatal entry is not due to
    // missing content.
    const auto result = AppMigrations::internalMigration1({{"4455", 3}, {"4457", 40}}, [](const std::string&) { return true; },
                                                          Foundation::Date::now());
    EXPECT_FALSE(result.started.contains("focus_postnatal"));
    EXPECT_EQ(result.started.at("focus_relaxation").progress, 40 % 14) << "the larger of the two old counts";
    EXPECT_EQ(result.completed.at("focus_relaxation").times, 2);
    EXPECT_EQ(result.sessions, 40);
}

// --- The earlier installation's marker ------------------------------------------

TEST(EarlierInstallation, TheMarkerIsFoundInDocumentsOrOneFolderBelow) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool found;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"empty", {}, false},
             {"top", {"Pelvarine.plist"}, true},
             {"one below", {"Library/Pelvarine.plist"}, true},
             {"two below", {"a/b/Pelvarine.plist"}, false},
             {"a file listed before the folder", {"0-notes.txt", "z/Pelvarine.plist"}, true},
             {"other files only", {"x.txt", "y/z.txt"}, false},
         }) {
        // A new sandbox for each case, so a marker made by one case can't be found by the next.
        TestSupport::TemporarySandbox sandbox;
        const fs::path documents = sandbox.path() / "Documents";
        fs::create_directories(documents);
        for (const auto& file : c.files) touch(documents / file);
        EXPECT_EQ(AppMigrations::earlierInstallationExists(documents), c.found) << c.name;
    }
    // A missing folder counts as no earlier installation and raises no error.
    EXPECT_FALSE(AppMigrations::earlierInstallationExists("/nonexistent/zave/Documents"));
}

TEST(InstanceMigration, RunsUntilDoneMarksAnInheritedUserAndIsDone) {
    TestSupport::TemporarySandbox sandbox;
    // One folder below Documents, the deepest place where the marker is still found. The migration
    // takes no path, so the sandbox must be in place before the first action and last through all
    // cases.
    touch(sandbox.path() / "Documents" / "old" / "Pelvarine.plist");
    using State = AppState::MigrationState;
    struct Case {
        const char* what;
        State start;
        bool runs;
    };
    // A start in progress runs again because the state is written twice, once at the beginning and
    // once at the end. A launch that stopped in between would otherwise never finish.
    for (const auto& c : std::initializer_list<Case>{
             {"first launch", State::unknown, true},
             {"a launch that ended between the two writes", State::inProgress, true},
             {"done", State::done, false},
         }) {
        AppState initial;
        initial.migrationState = c.start;
        Harness h(initial);
        ASSERT_TRUE(h.run(StartMigrationIfNeeded())) << c.what;
        if (c.runs) {
            EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return h.store->getState()->migrationState == State::done; }))
                << c.what;
            // Waited for on its own, so the test doesn't depend on whether the user's mark or the
            // final state is written first.
            EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return h.store->getState()->userData.inheritedUser; }))
                << c.what;
        } else {
            // Gives a migration started by mistake the time to show itself; without it the two
            // checks below could pass too early. The marker is present here as well, so only the
            // finished state holds the migration back.
            TestSupport::drainMainQueue();
            EXPECT_EQ(h.store->getState()->migrationState, c.start) << c.what;
            EXPECT_FALSE(h.store->getState()->userData.inheritedUser) << c.what << ": never run twice";
        }
    }
}

TEST(OldCodingKeys, OnlyTheTwoTextsAndNoInteger) {
    using namespace AppVornicMigrationManager;
    EXPECT_EQ(oldCodingKeyFromString("brakmontState"), OldCodingKeys::brakmontState);
    EXPECT_EQ(oldCodingKeyFromString("reviewState"), OldCodingKeys::reviewState);
    EXPECT_EQ(oldCodingKeyFromString("ReviewState"), std::nullopt);
    // These keys exist as text only, so even 0, which would be the first index, finds nothing.
    EXPECT_EQ(oldCodingKeyFromInt(0), std::nullopt);
}

// --- Keyboard, lifecycle and safe show ------------------------------------------

TEST(KeyboardLogic, AFrameShowsTheKeyboardAndHidingEndsHidden) {
    Harness h;
    // Three notifications that must leave the keyboard hidden: one without a frame, one whose
    // frame is a string and not a rectangle, and one with a good frame under the name of the
    // hiding notification.
    Foundation::Notification noFrame{UIKit::UIApplication::keyboardWillShowNotification, nullptr, {}};
    Foundation::Notification wrongType{UIKit::UIApplication::keyboardWillShowNotification, nullptr,
                                       {{UIKit::UIApplication::keyboardFrameEndUserInfoKey, std::string("0 0 1 1")}}};
    Foundation::Notification otherName{UIKit::UIApplication::keyboardWillHideNotification, nullptr,
                                       {{UIKit::UIApplication::keyboardFrameEndUserInfoKey, UIKit::CGRect(1, 2, 3, 4)}}};
    for (const auto& notification : {noFrame, wrongType, otherName}) {
        ASSERT_TRUE(h.run(KeyboardLogic::KeyboardWillShow(notification)));
        EXPECT_EQ(h.store->getState()->environment.keyboardState, AppState::KeyboardState::hidden());
    }
    // The right name together with a frame of the right type. The rectangle has to reach the state
    // unchanged.
    Foundation::Notification shown{UIKit::UIApplication::keyboardWillShowNotification, nullptr,
                                   {{UIKit::UIApplication::keyboardFrameEndUserInfoKey, UIKit::CGRect(0, 508, 390, 336)}}};
    ASSERT_TRUE(h.run(KeyboardLogic::KeyboardWillShow(shown)));
    EXPECT_EQ(h.store->getState()->environment.keyboardState, AppState::KeyboardState::visible({0, 508, 390, 336}));
    ASSERT_TRUE(h.run(KeyboardLogic::KeyboardWillHide(Foundation::Notification{UIKit::UIApplication::keyboardWillHideNotification, nullptr, {}})));
    EXPECT_EQ(h.store->getState()->environment.keyboardState, AppState::KeyboardState::hidden());
}

TEST(SafeShow, ShowsTheWholeListOnlyWhenARouteIsMissing) {
    struct Case {
        std::vector<std::string> onScreen;
        std::vector<std::string> requested;
        std::vector<std::string> shown;
    };
    // The second case shows the rule best: the reminders are already on screen but feedback is
    // not, so both are shown again, in the order requested. An empty request has no missing route
    // and shows nothing.
    for (const auto& c : std::initializer_list<Case>{
             {{"mainTabbar", "remindersPopup"}, {"remindersPopup"}, {}},
             {{"mainTabbar", "remindersPopup"}, {"remindersPopup", "feedback"}, {"remindersPopup", "feedback"}},
             {{"mainTabbar"}, {}, {}},
             {{"mainTabbar"}, {"coachPopup"}, {"coachPopup"}},
         }) {
        Harness h;
        h.recorded->onScreen = c.onScreen;
        ASSERT_TRUE(h.run(SafeShow(c.requested, true)));
        EXPECT_EQ(h.recorded->shown, c.shown) << (c.requested.empty() ? "" : c.requested.back());
    }
}

TEST(LifecycleLogic, BackInTheForegroundTheFiveRefreshesGoOut) {
    Harness h;
    const std::vector<std::string> expected{
        typeid(DownloadLogic::RefreshLocalFilesState).name(), typeid(ClassLogic::GenerateDailyClassIfNeeded).name(),
        typeid(CoachMessageLogic::DismissMessageEventIfNeeded).name(), typeid(LiveLogic::SetControlsStatus).name(),
        typeid(PushNotificationLogic::CheckPushNotificationPermissionStatus).name()};
    // The five refreshes are recorded but not run, so the test needs none of the dependencies they
    // would use.
    h.recorded->standIns = {expected.begin(), expected.end()};
    ASSERT_TRUE(h.run(LifecycleLogic::WillEnterForeground(
        Foundation::Notification{UIKit::UIApplication::willEnterForegroundNotification, nullptr, {}})));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] {
        std::lock_guard lock(h.recorded->mutex);
        // The foreground action itself and the five it dispatches make six. The comparison below
        // skips the first entry, which is the foreground action.
        return h.recorded->actions.size() >= 6;
    }));
    // They run at the same time, so they reach the store in any order.
    std::multiset<std::string> after(h.recorded->actions.begin() + 1, h.recorded->actions.end());
    // A multiset ignores the order but still notices a refresh that was sent twice.
    EXPECT_EQ(after, std::multiset<std::string>(expected.begin(), expected.end()));

    Harness other;
    ASSERT_TRUE(other.run(LifecycleLogic::WillEnterForeground(Foundation::Notification{"Other", nullptr, {}})));
    // Drained before counting, so that a refresh sent by mistake would have arrived. The one
    // remaining entry is the foreground action itself.
    TestSupport::drainMainQueue();
    EXPECT_EQ(other.recorded->actions.size(), 1u) << "made from another notification it does nothing";
}

TEST(LifecycleLogic, TheClockFormatFollowsTheLocale) {
    Harness h;
    // Both values are set explicitly, so neither check can pass just because it matches the
    // initial state.
    ASSERT_TRUE(h.run(LifecycleLogic::SetIs24HourFormat(false)));
    EXPECT_FALSE(h.store->getState()->environment.is24HourFormat);
    ASSERT_TRUE(h.run(LifecycleLogic::SetIs24HourFormat(true)));
    EXPECT_TRUE(h.store->getState()->environment.is24HourFormat);
    // Made from another notification, the update does nothing.
    ASSERT_TRUE(h.run(LifecycleLogic::SetIs24HourFormat(false)));
    ASSERT_TRUE(h.run(LifecycleLogic::UpdateIs24HourFormat(Foundation::Notification{"Other", nullptr, {}})));
    EXPECT_FALSE(h.store->getState()->environment.is24HourFormat);
}

TEST(LifecycleLogic, ALocaleChangeTakesTheNewLocalesClockFormat) {
    Harness h;
    const Foundation::Notification changed{UIKit::UIApplication::currentLocaleDidChangeNotification, nullptr, {}};
    // From the second entry on, each locale expects the opposite of the one before, so a value
    // left over from the previous step fails the check.
    for (const auto& [locale, is24Hour] : std::initializer_list<std::pair<const char*, bool>>{
             {"en_US", false}, {"fr_FR", true}, {"en_US", false}, {"de_DE", true}}) {
        {
            std::lock_guard lock(h.recorded->mutex);
            // Changed before the dispatch, because the action asks the dependencies for the locale
            // while it runs and the notification doesn't carry it.
            h.recorded->locale = locale;
        }
        ASSERT_TRUE(h.run(LifecycleLogic::UpdateIs24HourFormat(changed))) << locale;
        EXPECT_EQ(h.store->getState()->environment.is24HourFormat, is24Hour) << locale;
    }
}

// --- Orientations -----------------------------------------------------------------

namespace {
// A view controller with a route id and a full-screen flag, the two things the orientation rule
// can ask of a screen. It presents nothing: show and hide return false and don't call their
// completion.
struct Routed final : UIKit::UIViewController, Sardel::Routable, FullScreenCapable {
    Routed(std::string id, bool fullScreen = false) : id(std::move(id)), fullScreen(fullScreen) {}
    std::string id;
    bool fullScreen;
    std::string routeId() const override { return id; }
    bool show(const std::string&, const std::string&, bool, const std::any&, Sardel::Completion) override { return false; }
    bool hide(const std::string&, const std::string&, bool, const std::any&, bool, Sardel::Completion) override { return false; }
    bool isFullScreen() const override { return fullScreen; }
};
} // namespace

TEST(AppDelegate, TheOrientationsFollowTheTopScreen) {
    using Mask = UIKit::UIInterfaceOrientationMask;
    struct Case {
        const char* name;
        std::shared_ptr<UIKit::UIViewController> top;
        bool window;
        Mask mask;
    };
    auto alert = std::make_shared<UIKit::UIAlertController>("t", "m", UIKit::UIAlertController::Style::alert);
    // The two pose detail cases differ only in the flag and get portrait or all orientations, so
    // the route id alone doesn't decide. The tab bar stands for a route without a rule of its own,
    // which gets portrait like the case with no window.
    for (const auto& c : std::initializer_list<Case>{
             {"no window", nullptr, false, Mask::portrait()},
             {"live", std::make_shared<Routed>("live"), true, Mask::landscape()},
             {"feedback", std::make_shared<Routed>("classFeedback"), true, Mask::landscape()},
             {"pose detail", std::make_shared<Routed>("poseDetail", false), true, Mask::portrait()},
             {"pose detail full screen", std::make_shared<Routed>("poseDetail", true), true, Mask::all()},
             {"alert", alert, true, Mask::all()},
             {"tab bar", std::make_shared<Routed>("mainTabbar"), true, Mask::portrait()},
         })
        EXPECT_EQ(AppDelegate::orientationsFor(c.top.get(), c.window).rawValue, c.mask.rawValue) << c.name;
}

TEST(AppDelegate, LinksAreNotRecognisedWithoutTheLinksKit) {
    UIKit::UIApplication& application = *UIKit::UIApplication::sharedObject();
    auto delegate = std::make_shared<AppDelegate>();
    // False tells the system that the link was not handled. Continuing an activity, in contrast,
    // answers true both with and without a web address.
    EXPECT_FALSE(delegate->open(application, *Foundation::URL::string("zave://class/1"), {}));
    EXPECT_TRUE(delegate->continueUserActivity(application, {"browsing", std::nullopt}));
    EXPECT_TRUE(delegate->continueUserActivity(application, {"browsing", Foundation::URL::string("https://zave.app/x")}));
}

// --- Settings and the state's key ------------------------------------------------

TEST(AppSettings, TheEnvironmentWinsAndMissingOrWrongSettingsAreNamed) {
    Foundation::PropertyListDictionary info{{"CFBundleIdentifier", "app.zave"},
                                            {"ZaveBackendURL", "https://backend.example"},
                                            {"ZaveKestrinKey", "info-key"}};
    std::map<std::string, std::string> variables;
    // Holds the variables by reference, so assigning a new map below changes what the next read
    // sees without making another reader.
    auto environment = [&](const char* name) -> std::optional<std::string> {
        auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
    auto read = AppSettings::read(info, environment);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->productionBackendURL.absoluteString(), "https://backend.example");
    // One backend address is configured and serves both environments. The line after next shows
    // another derived value: the bundle identifier is used as the qfxID.
    EXPECT_EQ(read->stagingBackendURL.absoluteString(), "https://backend.example");
    EXPECT_EQ(read->trackingKestrinKey, "info-key");
    EXPECT_EQ(read->qfxID, "app.zave");

    // Both settings exist in the dictionary too, so the values below prove that a variable takes
    // precedence over it.
    variables = {{"ZAVE_KESTRIN_KEY", "env-key"}, {"ZAVE_BACKEND_URL", "https://127.0.0.1:4443"}};
    read = AppSettings::read(info, environment);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->backendKestrinKey, "env-key");
    EXPECT_EQ(read->productionBackendURL.absoluteString(), "https://127.0.0.1:4443");

    variables = {{"ZAVE_BACKEND_URL", "http://plain.example"}};
    // The dictionary is empty and the variables hold only a plain http address. The reading goes
    // on after the first problem, so one message names both the wrong address and the missing key.
    // It also gives the variable's name, which tells the user what to set.
    auto wrong = AppSettings::read({}, environment);
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().find("ZaveBackendURL (ZAVE_BACKEND_URL) is not an https URL"), std::string::npos) << wrong.error();
    EXPECT_NE(wrong.error().find("missing ZaveKestrinKey"), std::string::npos) << wrong.error();
}

TEST(PersistenceKey, MadeOnceAtRandomAndReadBackFromTheKeychain) {
    // An empty sandbox stands for a new installation, so the first call finds no stored key and
    // has to make one.
    TestSupport::TemporarySandbox first;
    Stovra::SecretsStorage keychain("app.zave.tests");
    auto made = PersistenceKey::obtain(keychain);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->size(), 64u);
    // A second storage object under the same name, so the equal key must have come from what was
    // stored and not from the first object's memory.
    Stovra::SecretsStorage again("app.zave.tests");
    EXPECT_EQ(PersistenceKey::obtain(again), made) << "a later launch reads the same key";

    // The service name stays the same and only the sandbox changes. The different key therefore
    // shows that keys are made at random and are not derived from the name.
    TestSupport::TemporarySandbox second;
    Stovra::SecretsStorage other("app.zave.tests");
    auto another = PersistenceKey::obtain(other);
    ASSERT_TRUE(another);
    EXPECT_NE(*another, *made) << "every installation has its own key";
}

// --- Alerts ---------------------------------------------------------------------

namespace {
// The smallest application that can present an alert: one window with an empty root controller.
// The root is made ahead of the launch so that a test can compare against it.
struct AlertHost final : UIKit::UIApplicationDelegate {
    std::shared_ptr<UIKit::UIWindow> window;
    std::shared_ptr<UIKit::UIViewController> root = std::make_shared<UIKit::UIViewController>();
    bool didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) override {
        // Kept in a member because a local window would lose its last owner here as soon as the
        // launch method returns.
        window = std::make_shared<UIKit::UIWindow>(UIKit::CGRect(0, 0, 390, 844));
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return true;
    }
};

// Calls the handler directly and plays no touch, so whatever a test sees afterwards was done by
// the handler. An index out of range throws instead of reading past the list.
void tapButton(const UIKit::UIAlertController& alert, std::size_t index) {
    auto action = alert.actions().at(index);
    action->handler()(*action);
}
} // namespace

TEST(AlertLogic, TheButtonsAreTheCallersAndCopyTakesTheMessage) {
    auto empty = AlertLogic::makeCustom(AlertLogic::ShowCustom("T", "M", {}));
    EXPECT_TRUE(empty->actions().empty());

    int taps = 0;
    auto custom = AlertLogic::makeCustom(AlertLogic::ShowCustom(
        "T", "M", {{"Go", UIKit::UIAlertAction::Style::defaultStyle, [&] { ++taps; }}, {"Later", UIKit::UIAlertAction::Style::cancel, {}}}));
    ASSERT_EQ(custom->actions().size(), 2u);
    EXPECT_EQ(custom->actions()[1]->style(), UIKit::UIAlertAction::Style::cancel);
    // Tapped twice to show that the handler is called again each time and is not used up. That
    // makes 2 taps, and the 10 added by the OK button further down make 12.
    tapButton(*custom, 0);
    tapButton(*custom, 0);
    EXPECT_EQ(taps, 2);

    auto defaults = AlertLogic::makeDefault(AlertLogic::ShowDefault("T", "M", [&] { taps += 10; }));
    ASSERT_EQ(defaults->actions().size(), 2u);
    EXPECT_EQ(defaults->actions()[0]->title(), "Cancel");
    EXPECT_EQ(defaults->actions()[1]->title(), "OK");
    tapButton(*defaults, 1);
    EXPECT_EQ(taps, 12);

    UIKit::Runner runner;
    auto host = std::make_shared<AlertHost>();
    // Presenting needs a running application with a window, which the alerts built above did not,
    // as they were only inspected.
    ASSERT_TRUE(runner.launch(host));
    auto copy = AlertLogic::makeCopy(AlertLogic::ShowCopy("Class Info", "Skeleton ID\n42"));
    host->root->present(copy, false);
    // Lets the presentation finish before the button is used; the second advance does the same for
    // the dismissal.
    runner.advance(1);
    ASSERT_EQ(copy->actions().size(), 1u);
    EXPECT_EQ(copy->actions()[0]->title(), "Copy");
    tapButton(*copy, 0);
    runner.advance(1);
    EXPECT_EQ(UIKit::UIPasteboard::general().string(), "Skeleton ID\n42");
    EXPECT_EQ(host->root->presentedViewController(), nullptr) << "the alert is gone";
}

TEST(AlertLogic, TheTopControllerSkipsASheetBeingDismissedAndEntersNavigation) {
    UIKit::Runner runner;
    auto host = std::make_shared<AlertHost>();
    ASSERT_TRUE(runner.launch(host));
    // With nothing presented, the top is the root of the window.
    EXPECT_EQ(AlertLogic::topViewController(), host->root);
    auto last = std::make_shared<UIKit::UIViewController>();
    // Two controllers on the stack, so the check below can tell the visible one from both the
    // navigation controller and its first page.
    auto navigation = UIKit::UINavigationController::rootViewController(std::make_shared<UIKit::UIViewController>());
    navigation->pushViewController(last, false);
    host->root->present(navigation, false);
    runner.advance(1);
    EXPECT_EQ(AlertLogic::topViewController(), last);
    // Animated, and the runner is not advanced before the next check. The sheet is thus still
    // presented but already leaving, which is the moment this test is about.
    navigation->dismiss(true);
    EXPECT_EQ(AlertLogic::topViewController(), host->root) << "a sheet on its way out is passed over";
    // Lets the dismissal end before the runner and the host go away.
    runner.advance(1);
}

// --- Staff tools -----------------------------------------------------------------

TEST(DebugCompleteCourse, FinishesTheCurrentCourseAndCountsIt) {
    const auto now = Foundation::Date::timeIntervalSince1970(1'800'000'000);
    AppState state;
    // With no current course there is nothing to finish, and the updater must leave the state as
    // it is.
    DebugCompleteCourse(now).updateState(state);
    EXPECT_TRUE(state.userData.courses->completedCourses.wrappedValue.empty()) << "no current course";

    auto& courses = state.userData.courses.mutate();
    courses.currentCourseFocusId = Models::ContentID("focus_strength");
    // A course that is chosen but has no started entry is not counted as completed either.
    DebugCompleteCourse(now).updateState(state);
    EXPECT_TRUE(state.userData.courses->completedCourses.wrappedValue.empty()) << "not started";

    // Progress 5 is raised to the full 14 classes. The earlier completion from the year 1970 is
    // updated and not replaced by a new entry, so the count goes from 2 to 3 and the date becomes
    // the given one.
    state.userData.courses.mutate().startedCourses.wrappedValue[Models::ContentID("focus_strength")] =
        startedCourse("focus_strength", 5, 1);
    state.userData.courses.mutate().completedCourses.wrappedValue[Models::ContentID("focus_strength")] = {
        "focus_strength", 2, Foundation::Date::timeIntervalSince1970(0)};
    DebugCompleteCourse(now).updateState(state);
    EXPECT_EQ(state.userData.courses->startedCourses.wrappedValue.at(Models::ContentID("focus_strength")).progress, 14);
    const auto& completed = state.userData.courses->completedCourses.wrappedValue.at(Models::ContentID("focus_strength"));
    EXPECT_EQ(completed.times, 3);
    EXPECT_EQ(completed.lastCompletionDate, now);
}

TEST(AppRemoteContentsDelegate, SoundImagesThenFirstFocusImagesEachOnce) {
    auto url = [](const std::string& text) { return *Foundation::URL::string("https://cdn.test/" + text); };
    AppResourceContainer container;
    auto sound = [&](const char* id, const char* image, const char* selected) {
        container.ambientSounds.emplace(Models::ContentID(id), Mivell::Resource<Models::AmbientSound>{
                                                                   id, "en", std::nullopt, std::nullopt,
                                                                   Models::AmbientSound{id, url("s.mp3"), url(image), url(selected)}});
    };
    // Both sounds use the same normal image, so the second mention has to be dropped while the
    // order of the first ones stays.
    sound("a", "shared.png", "a-on.png");
    sound("b", "shared.png", "b-on.png");
    auto focus = [&](const char* id, std::vector<Foundation::URL> images) {
        Mivell::Resource<Models::Focus> resource;
        resource.id = id;
        resource.appDefined.images = std::move(images);
        container.focuses.emplace(Models::ContentID(id), resource);
    };
    // Only the first image of a focus is wanted, so f1-2 must be missing from the result. A focus
    // without images adds nothing and must not be read at its first position.
    focus("f1", {url("f1-1.png"), url("f1-2.png")});
    focus("f2", {});

    std::vector<std::string> texts;
    // The container travels inside std::any, so the delegate gets it back only under its exact
    // type. The sound file itself is not among the results, just the images.
    for (const auto& each : AppRemoteContentsDelegate().highPriorityURLs(std::any(container))) texts.push_back(each.absoluteString());
    EXPECT_EQ(texts, (std::vector<std::string>{"https://cdn.test/shared.png", "https://cdn.test/a-on.png", "https://cdn.test/b-on.png",
                                               "https://cdn.test/f1-1.png"}));
    // A container of another type ends the process. The death test runs the call in a child
    // process, so the other tests go on. The text is a regular expression, which is why the dots
    // and the plus sign are escaped.
    EXPECT_DEATH(AppRemoteContentsDelegate().highPriorityURLs(std::any(42)),
                 "Fatal error: Resource container int is not of type AppResourceContainer\\. File: "
                 "App/Dependencies/MivellDependencies/AppMivellDependencies\\+RemoteContents\\. Line: 10");
}

// --- The lock screen's playback observer -------------------------------------

namespace {
// Carries any change to the live state as an ordinary action, so that it passes through the
// interceptors like the app's own updates.
struct ChangeLive final : Vornic::StateUpdater<AppState> {
    std::function<void(UIState::LiveState&)> change;
    explicit ChangeLive(std::function<void(UIState::LiveState&)> change) : change(std::move(change)) {}
    void updateState(AppState& state) const override { change(state.uiState.live); }
};
} // namespace

TEST(AppDelegate, ShowingTheClassOrPlayingItsVideoUpdatesTheLockScreen) {
    using Update = BackgroundAudioLogic::UpdatePlaybackState;
    // Shared, like the mutex, because the interceptor keeps copies of both inside the store while
    // the test reads the list.
    auto updates = std::make_shared<std::vector<bool>>();  // oldIsLiveViewShown of each update
    auto mutex = std::make_shared<std::mutex>();
    Vornic::Interceptor standIn = [updates, mutex](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
        return [updates, mutex, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
            if (auto update = dynamic_cast<const Update*>(action.get())) {
                std::lock_guard lock(*mutex);
                updates->push_back(update->oldIsLiveViewShown);
                return std::any();
            }
            return next(action);
        };
    };
    auto store = std::make_shared<Store>(std::vector<Vornic::Interceptor>{standIn, AppDelegate::playbackStateObserver()},
                                         [] { return AppState(); },
                                         [](Vornic::DispatchFunction, Store::GetState) { return std::make_shared<Deps>(); });
    struct Case {
        const char* what;
        std::function<void(UIState::LiveState&)> change;
        // All updates since the start of the test and not just those of this step, because the
        // store and the list are shared by the cases.
        std::vector<bool> expected;
    };
    // Each entry is whether the class was shown before the change. Showing it gives false, and
    // playing the video gives true, as the class is already visible. An unrelated field or an
    // equal value adds nothing. Hiding and stopping in a single action gives one update, not two.
    const std::vector<Case> cases{
        {"the class shows", [](auto& live) { live.isLiveViewShown = true; }, {false}},
        {"the video plays", [](auto& live) { live.videoIsPlaying = true; }, {false, true}},
        {"another field", [](auto& live) { live.shouldShowControls = true; }, {false, true}},
        {"the same values again", [](auto& live) { live.videoIsPlaying = true; }, {false, true}},
        {"the class hides and stops", [](auto& live) { live.isLiveViewShown = live.videoIsPlaying = false; },
         {false, true, true}},
    };
    for (const auto& c : cases) {
        auto done = store->dispatch(ChangeLive(c.change));
        // Waits for the action and for the expected number of updates, as an update may follow
        // after the action has settled. Accepting more than expected lets a surplus fail in the
        // comparison and not as a timeout.
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] {
            std::lock_guard lock(*mutex);
            return !done.isPending() && updates->size() >= c.expected.size();
        })) << c.what;
        // An update too many could still be queued at this point. Draining brings it into the list
        // before the comparison, which matters most for the cases that expect no new one.
        TestSupport::drainMainQueue();
        std::lock_guard lock(*mutex);
        EXPECT_EQ(*updates, c.expected) << c.what;
    }
}
