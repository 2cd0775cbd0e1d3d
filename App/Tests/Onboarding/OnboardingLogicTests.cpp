// The onboarding through a real store with a manual clock: the confirm chain to
// passing, going back, the first course and the answers that are refused.
#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Logic/UserLevelLogic.hpp"
#include "App/Tests/Reminders/LogicTestStore.hpp"

using namespace LogicTests;
using namespace OnboardingLogic;
using Models::Coach;
using Models::CoachChangeScreen;
using Models::ContentID;
using Gender = Models::OnboardingData::Gender;
using Step = Models::OnboardingData::OnboardingState;

namespace {

// The step each chat display was opened at, in order.
std::vector<Step> chatSteps(const LogicStore& store) {
    std::vector<Step> steps;
    for (const auto& show : store.all<Sardel::Show>())
        if (show->id == "onboardingChat") steps.push_back(std::any_cast<Step>(show->context));
    // The cast throws std::bad_any_cast on any other type, so an onboardingChat display must carry
    // a Step as its context.
    return steps;
}

// A state from which passing succeeds. Tests start here and take away or replace single answers,
// so a new required answer has to be added here too. The passed flag is left at its default.
AppState answeredAll() {
    AppState state;
    auto& data = state.userData.onboarding;
    data.chosenCoach = Coach::secondCoach;
    data.name = "Ada";
    data.gender = Gender::female;
    data.birthYear = 1990;
    data.level = Models::UserLevel::intermediate;
    data.classAttended = true;
    data.coursePicked = true;
    data.classDuration = Models::ClassDuration::m15;
    // The course id lives with the courses and not with the onboarding answers. Writing goes
    // through mutate(), while the tests read with the arrow operator.
    state.userData.courses.mutate().currentCourseFocusId = ContentID("calm");
    return state;
}

} // namespace

// Runs the whole conversation in the order of its questions, then passes. Nine actions lead to
// eight chat displays, and the list is compared whole, so an extra, missing or misplaced display
// fails.
TEST(OnboardingLogic, ConfirmChainEndsInPassingTheOnboarding) {
    // Wednesday 11 March 2026.
    LogicStore store(AppState{}, "authorized", at(10, 0, 11));
    ASSERT_TRUE(store.run(SelectCoach(Coach::thirdCoach, CoachChangeScreen::onboarding)));
    ASSERT_TRUE(store.run(GoToOnboardingChat(true)));
    // The blanks and the newline around the name are trimmed, so "Ada Lovelace" is what gets
    // stored.
    ASSERT_TRUE(store.run(ConfirmName("  Ada Lovelace \n")));
    ASSERT_TRUE(store.run(ConfirmGenderSelection(Gender::female)));
    ASSERT_TRUE(store.run(ConfirmBirthYearSelection(1990)));
    ASSERT_TRUE(store.run(ConfirmExperienceLevel(Models::UserLevel::beginner)));
    ASSERT_TRUE(store.run(ConfirmClassAttended(false)));
    ASSERT_TRUE(store.run(ConfirmCourseSelection(ContentID("calm"))));
    ASSERT_TRUE(store.run(ConfirmClassDuration(Models::ClassDuration::m30)));
    EXPECT_EQ(chatSteps(store), (std::vector<Step>{Step::coachSelected, Step::nameSet, Step::genderSet, Step::birthYearSet,
                                                  Step::experienceSet, Step::classAttendedSet, Step::coursePicked,
                                                  Step::classDurationSet}));
    // Answering the last question does not pass the onboarding by itself; that takes the separate
    // action below.
    EXPECT_FALSE(store.state()->userData.onboarding.passed);

    ASSERT_TRUE(store.run(PassOnboarding()));
    const auto& user = store.state()->userData;
    EXPECT_TRUE(user.onboarding.passed);
    EXPECT_EQ(user.onboarding.name, "Ada Lovelace");
    EXPECT_EQ(user.onboarding.chosenCoach, Coach::thirdCoach);
    EXPECT_EQ(user.onboarding.level, Models::UserLevel::beginner);
    // Stops the test here if the course was not created, because at() below throws on a missing
    // key.
    ASSERT_EQ(user.courses->startedCourses.wrappedValue.size(), 1u);
    const auto& course = user.courses->startedCourses.wrappedValue.at(ContentID("calm"));
    EXPECT_EQ(course.progress, 0);
    // A course with no earlier completions starts at level 1 with no progress, and takes its class
    // length from the answer given above.
    EXPECT_EQ(course.level, 1);
    EXPECT_EQ(course.classDuration, Models::ClassDuration::m30);
    EXPECT_EQ(user.courses->currentCourseFocusId, ContentID("calm"));
    EXPECT_FALSE(user.reminderPreferences.remindersEnabled);
    EXPECT_EQ(user.reminderPreferences.reminderHours, 18);
    // Sets compare by content, so the order in which the days are written does not matter.
    EXPECT_EQ(user.reminderPreferences.reminderWeekDays, (std::set<std::int64_t>{5, 7, 2}));
    // The user level, the first class, the reminders, then the load-app step.
    const int level = store.firstIndex<UserLevelLogic::InitializeUserLevel>();
    const int reminders = store.firstIndex<RemindersLogic::InitializeReminderPreferences>();
    // Presence is checked first because a negative index would satisfy the less-than check that
    // follows.
    EXPECT_GE(level, 0);
    EXPECT_LT(level, store.outsideIndex("GenerateCourseClassIfNeeded"));
    // The whole list is compared, which proves that these two ran once each and that no other
    // outside action did. The reminders must fall between them.
    EXPECT_EQ(store.outsideNames(), (std::vector<std::string>{"GenerateCourseClassIfNeeded", "LoadApp"}));
    EXPECT_LT(store.outsideIndex("GenerateCourseClassIfNeeded"), reminders);
    EXPECT_LT(reminders, store.outsideIndex("LoadApp"));
}

// A refusal here is silent: the action still reports success, so the test has to read the state
// and the outside actions to tell the two results apart.
TEST(OnboardingLogic, PassingWithAnAnswerMissingDoesNothingFurther) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> change;
        bool passes;
    };
    // Gender and birth year may stay unanswered. A missing name, coach, class length or course id
    // blocks passing, and so does an unset coursePicked flag, even though the course id is still
    // there in that row.
    const std::vector<Case> cases{
        {"gender and birth year unanswered",
         [](AppState& s) {
             s.userData.onboarding.gender.reset();
             s.userData.onboarding.birthYear.reset();
         },
         true},
        {"no name", [](AppState& s) { s.userData.onboarding.name.reset(); }, false},
        {"no coach", [](AppState& s) { s.userData.onboarding.chosenCoach.reset(); }, false},
        {"no class length", [](AppState& s) { s.userData.onboarding.classDuration.reset(); }, false},
        {"no course id", [](AppState& s) { s.userData.courses.mutate().currentCourseFocusId.reset(); }, false},
        {"course not picked", [](AppState& s) { s.userData.onboarding.coursePicked = false; }, false},
    };
    for (const auto& c : cases) {
        AppState initial = answeredAll();
        c.change(initial);
        LogicStore store(initial);
        ASSERT_TRUE(store.run(PassOnboarding())) << c.name;
        EXPECT_EQ(store.state()->userData.onboarding.passed, c.passes) << c.name;
        // A blocked pass must not leave a started course behind, so the map is empty exactly when
        // the row does not pass.
        EXPECT_EQ(store.state()->userData.courses->startedCourses.wrappedValue.empty(), !c.passes) << c.name;
        // Two outside actions follow a successful pass, the class generation and the app load; a
        // blocked one reaches neither.
        EXPECT_EQ(store.outsideNames().size(), c.passes ? 2u : 0u) << c.name;
    }
}

// Covers what happens when the chosen course already has a record. The stored entry may be reused
// for its progress, but its level, classes and length are worked out afresh.
TEST(OnboardingLogic, FirstCourseKeepsARunningCourseAndRestartsAFinishedOne) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> storedProgress;
        std::optional<std::int64_t> completions;
        std::int64_t progress;
        std::int64_t level;
    };
    // The level is the number of completions plus one: none gives 1, one gives 2, two give 3.
    // Progress below classesPerCourse is kept, so 5 stays 5, while progress at the limit or beyond
    // it goes back to 0.
    const std::vector<Case> cases{
        {"new", std::nullopt, std::nullopt, 0, 1},
        {"running", 5, std::nullopt, 5, 1},
        {"finished run", Models::CourseData::classesPerCourse, 1, 0, 2},
        {"past its end", Models::CourseData::classesPerCourse + 3, 2, 0, 3},
    };
    for (const auto& c : cases) {
        AppState state = answeredAll();
        state.userData.onboarding.passed = true;
        auto& courses = state.userData.courses.mutate();
        if (c.storedProgress) {
            Models::CourseData::StartedCourse stored;
            stored.focusId = ContentID("calm");
            stored.progress = *c.storedProgress;
            // No row expects level 7, so a level carried over from the stored course would show
            // up. The two stored classes do the same job for the emptiness check.
            stored.level = 7;
            stored.classes.resize(2);
            courses.startedCourses.wrappedValue.emplace(ContentID("calm"), stored);
        }
        if (c.completions)
            courses.completedCourses.wrappedValue.emplace(
                ContentID("calm"), Models::CourseData::CompletedCourses{ContentID("calm"), *c.completions, at(9)});
        // Applied straight to the state without a store, so only the state change is under test
        // and no side effects run.
        CreateFirstCourse().updateState(state);
        const auto& course = state.userData.courses->startedCourses.wrappedValue.at(ContentID("calm"));
        EXPECT_EQ(course.progress, c.progress) << c.name;
        EXPECT_EQ(course.level, c.level) << c.name;
        EXPECT_TRUE(course.classes.empty()) << c.name;
        // The length comes from the onboarding answer that answeredAll sets, in the rows with a
        // stored course as well as in the new one.
        EXPECT_EQ(course.classDuration, Models::ClassDuration::m15) << c.name;
        EXPECT_FALSE(course.lastClassDate) << c.name;
    }
}

// Going to a step keeps the answers up to and including that step and clears the later ones. For
// genderSet the coach, name and gender stay, and the birth year and what follows are gone.
TEST(OnboardingLogic, ResetKeepsTheAnswersUpToTheStep) {
    struct Case {
        Step step;
        // The flags tell which answers survive, in the order of the questions. The course id comes
        // last but belongs to picked: both are kept from coursePicked onwards.
        bool coach, name, gender, birthYear, level, attended, picked, length, courseId;
    };
    const std::vector<Case> cases{
        {Step::toBeStarted, false, false, false, false, false, false, false, false, false},
        {Step::coachSelected, true, false, false, false, false, false, false, false, false},
        {Step::nameSet, true, true, false, false, false, false, false, false, false},
        {Step::genderSet, true, true, true, false, false, false, false, false, false},
        {Step::birthYearSet, true, true, true, true, false, false, false, false, false},
        {Step::experienceSet, true, true, true, true, true, false, false, false, false},
        {Step::classAttendedSet, true, true, true, true, true, true, false, false, false},
        {Step::coursePicked, true, true, true, true, true, true, true, false, true},
        {Step::classDurationSet, true, true, true, true, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        AppState initial = answeredAll();
        // Set so that the reset has something to undo: going to any step, even the last one, must
        // clear it.
        initial.userData.onboarding.passed = true;
        LogicStore store(initial);
        ASSERT_TRUE(store.run(GoToState(c.step)));
        const auto& data = store.state()->userData.onboarding;
        // The rows have no names, so the raw value of the step identifies the failing one.
        const int step = Models::rawValue(c.step);
        EXPECT_FALSE(data.passed) << step;
        EXPECT_EQ(data.chosenCoach.has_value(), c.coach) << step;
        EXPECT_EQ(data.name.has_value(), c.name) << step;
        EXPECT_EQ(data.gender.has_value(), c.gender) << step;
        EXPECT_EQ(data.birthYear.has_value(), c.birthYear) << step;
        EXPECT_EQ(data.level.has_value(), c.level) << step;
        EXPECT_EQ(data.classAttended.has_value(), c.attended) << step;
        // This answer is a plain bool where its neighbours are optionals, so its value is compared
        // instead of its presence.
        EXPECT_EQ(data.coursePicked, c.picked) << step;
        EXPECT_EQ(data.classDuration.has_value(), c.length) << step;
        EXPECT_EQ(store.state()->userData.courses->currentCourseFocusId.has_value(), c.courseId) << step;
        // The question is asked again, except when going back to the very start.
        EXPECT_EQ(chatSteps(store), c.step == Step::toBeStarted ? std::vector<Step>{} : std::vector<Step>{c.step}) << step;
    }
}

TEST(OnboardingLogic, RefusedAnswersLeaveTheStateAndTheChat) {
    // 10 March 2026: 2026 is the latest birth year.
    struct Case {
        const char* name;
        // A factory returning the common pointer type lets one table hold two different action
        // types, and builds the action only when its row runs.
        std::function<Vornic::DispatchablePtr()> confirm;
        ErrorCode code;
    };
    const std::vector<Case> cases{
        {"empty name", [] { return std::make_shared<const ConfirmName>(""); }, invalidName},
        {"blank name", [] { return std::make_shared<const ConfirmName>(" \t\n "); }, invalidName},
        {"year 1899", [] { return std::make_shared<const ConfirmBirthYearSelection>(1899); }, invalidBirthYear},
        {"next year", [] { return std::make_shared<const ConfirmBirthYearSelection>(2027); }, invalidBirthYear},
        {"negative year", [] { return std::make_shared<const ConfirmBirthYearSelection>(-5); }, invalidBirthYear},
    };
    for (const auto& c : cases) {
        // Starting from a full set of answers shows that a refusal does not wipe the earlier one:
        // after the year 1899 is turned down, 1990 must still be stored.
        LogicStore store(answeredAll());
        const auto before = store.state()->userData.onboarding;
        auto outcome = store.run(c.confirm());
        ASSERT_FALSE(outcome) << c.name;
        // The code is checked too, so a failure for some other reason does not pass as the
        // expected refusal.
        EXPECT_EQ(outcome.error().code(), c.code) << c.name;
        EXPECT_EQ(store.state()->userData.onboarding, before) << c.name;
        EXPECT_TRUE(chatSteps(store).empty()) << c.name;
    }
    // The bounds themselves are accepted; a long name is cut to 50 characters.
    LogicStore store(answeredAll());
    // Together with the refused 1899 and 2027 above, these two pin the range to 1900 through 2026,
    // both included. The upper bound follows the store's clock, so a different start date would
    // move it.
    ASSERT_TRUE(store.run(ConfirmBirthYearSelection(1900)));
    ASSERT_TRUE(store.run(ConfirmBirthYearSelection(2026)));
    EXPECT_EQ(store.state()->userData.onboarding.birthYear, 2026);
    // Sixty letters and a trailing blank go in and fifty letters come out.
    ASSERT_TRUE(store.run(ConfirmName(std::string(60, 'x') + " ")));
    EXPECT_EQ(store.state()->userData.onboarding.name, std::string(50, 'x'));
    // Characters of several bytes must come through whole: this name is five characters but nine
    // bytes in UTF-8, so trimming must not cut inside one.
    ASSERT_TRUE(store.run(ConfirmName(" Zoë 😀 ")));
    EXPECT_EQ(store.state()->userData.onboarding.name, "Zoë 😀");
}

// Tapping the coach already chosen does not deselect it. Only a tap that carries no coach clears
// the choice, as the last row shows.
TEST(OnboardingLogic, CoachChoiceKeepsTheChosenCoach) {
    struct Case {
        std::optional<Coach> chosen, tapped, after;
    };
    for (const auto& c : std::initializer_list<Case>{{Coach::firstCoach, Coach::firstCoach, Coach::firstCoach},
                                                     {Coach::firstCoach, Coach::secondCoach, Coach::secondCoach},
                                                     {std::nullopt, Coach::thirdCoach, Coach::thirdCoach},
                                                     {Coach::firstCoach, std::nullopt, std::nullopt}}) {
        // The screen must make no difference to the stored coach, so the four rows run for both.
        for (auto screen : {CoachChangeScreen::onboarding, CoachChangeScreen::profile}) {
            AppState state;
            state.userData.onboarding.chosenCoach = c.chosen;
            SelectCoach(c.tapped, screen).updateState(state);
            EXPECT_EQ(state.userData.onboarding.chosenCoach, c.after);
        }
    }
}

// Follows the chain after the terms are accepted: legal update, tracking, the consent banner if it
// is needed, then the coach picker. Both paths must end in the same two outside actions.
TEST(OnboardingLogic, TermsAcceptedLeadToTheCoachPickerThroughTheBanner) {
    for (bool needsConsent : {false, true}) {
        LogicStore store;
        // Set before the action runs, as the chain decides from it whether to show the banner.
        store.legalFacts.needsTrackingConsent = needsConsent;
        ASSERT_TRUE(store.run(AcceptTosAndGoToOnboardingPickCoach("tos-7")));
        auto tracked = store.all<OutsideAction>();
        ASSERT_FALSE(tracked.empty());
        EXPECT_EQ(tracked[0]->name, "TrackOnboardingTosAccepted");
        EXPECT_EQ(tracked[0]->argument, "tos-7");
        // The acceptance has to be recorded in the legal state before anything is tracked.
        EXPECT_LT(store.firstIndex<LegalLogic::SendLegalUpdate>(), store.firstIndex<OutsideAction>());
        if (needsConsent) {
            auto banners = store.all<Sardel::Show>();
            ASSERT_EQ(banners.size(), 1u);
            EXPECT_EQ(banners[0]->id, "TrackingConsentScreen.banner");
            EXPECT_TRUE(banners[0]->animated);
            // Only the tracking has gone out so far: the picker waits until the banner reports
            // that it is done.
            EXPECT_EQ(store.outsideNames().size(), 1u);
            // The banner calls its completion when it is done.
            std::any_cast<std::function<void()>>(banners[0]->context)();
        }
        // The rest of the chain is started by the banner's completion and not by a run call, so
        // its end has to be waited for. Without a banner the same condition simply holds once the
        // picker was requested.
        EXPECT_TRUE(store.settleUntil([&] { return store.outsideNames().size() == 2; }));
        EXPECT_EQ(store.outsideNames().back(), "SafeShow");
        EXPECT_EQ(store.all<OutsideAction>().back()->argument, "onboardingPickCoach");
    }

    // A failed step stops the chain, and the action still succeeds.
    LogicStore store;
    // The failure is set up before the run and hits the first outside step, so the list below
    // holds that step alone and the picker is never requested.
    store.failOutside("TrackOnboardingTosAccepted", Foundation::Error("Tracking", 3, "offline"));
    ASSERT_TRUE(store.run(AcceptTosAndGoToOnboardingPickCoach("tos-7")));
    EXPECT_EQ(store.outsideNames(), std::vector<std::string>{"TrackOnboardingTosAccepted"});
}

// Asking to go back only queues an alert; the reset itself hangs on the closure of the OK option.
TEST(OnboardingLogic, GoingBackAsksFirst) {
    LogicStore store(answeredAll());
    ASSERT_TRUE(store.run(AskToResetOnboarding(Step::genderSet)));
    auto alerts = store.all<QueuedAlert>();
    ASSERT_EQ(alerts.size(), 1u);
    const auto& alert = alerts[0]->alert;
    EXPECT_EQ(alert.title, "Are you sure you want to go to this previous step?");
    EXPECT_EQ(alert.message, "If you go back, you'll have to select the next options again.");
    ASSERT_EQ(alert.options.size(), 2u);
    EXPECT_EQ(alert.options[0].text, "Cancel");
    EXPECT_EQ(alert.options[0].style, PushNotificationLogic::Alert::Style::cancel);
    // Cancel carries no closure, so choosing it has nothing to run and the answers stay.
    EXPECT_FALSE(alert.options[0].closure);
    EXPECT_EQ(alert.options[1].text, "OK");
    // Checked before OK is chosen, to show that asking alone clears nothing.
    EXPECT_TRUE(store.state()->userData.onboarding.birthYear);
    // Stands for the user's tap. The reset is started from inside the closure, so the test waits
    // for the chat to open at genderSet before it reads the state.
    alert.options[1].closure();
    EXPECT_TRUE(store.settleUntil([&] { return chatSteps(store) == std::vector<Step>{Step::genderSet}; }));
    // The birth year comes after the gender and is dropped, while the gender, the answer of the
    // target step itself, is kept.
    EXPECT_FALSE(store.state()->userData.onboarding.birthYear);
    EXPECT_TRUE(store.state()->userData.onboarding.gender);
}
