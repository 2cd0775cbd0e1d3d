// The course picker and the course settings through a real store.
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/Logic/CourseSettings/CourseSettingsLogic.hpp"
#include "App/Logic/CoachMessages/CoachPopupLogic.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Tests/ClassRoad/ClassRoadSupport.hpp"

using namespace ClassRoadTests;
using Models::ClassDuration;
using Models::DifficultyType;
using CourseSettingsLogic::ConfirmationAnswer;
using CourseSettingsLogic::SettingsType;

namespace {

// The focus that the tests in this file start a course on. It must differ from back(), because the
// popup cases tell the current course from another one by comparing the two ids.
Models::ContentID calmFocus() { return focusIds()[0]; }
Models::ContentID back() { return focusIds()[1]; }

// Looks the focus up with at(), so an id outside the sample content throws instead of yielding an
// empty resource.
CoursePickerLogic::FocusResource focusResource(const Models::ContentID& id) { return sampleContent().focuses.at(id); }

// Returns a reference into the sample content and copies nothing, so the object behind
// sampleContent() has to outlive the use of the name.
const std::string& nameOf(const Models::ContentID& id) { return sampleContent().focuses.at(id).appDefined.name; }

// Puts a current course on calmFocus() into the state before the store is built, so no picker
// action runs. No class is made here: a test that needs one has to generate it. The caller keeps
// the pointer for the whole test and works through a reference to the Road.
std::unique_ptr<Road> startedRoad(std::int64_t progress, ClassDuration duration = ClassDuration::m30) {
    AppState initial = readyState();
    startCourse(initial, calmFocus(), progress, duration);
    auto road = std::make_unique<Road>(initial);
    return road;
}

} // namespace

// Each case hands the picker a harmless action, switching the voice-over off, as the thing to
// confirm. Its effect tells the two paths apart: without a popup the flag drops at once, with a
// popup it stays on until the confirm closure is called. That is why the flag is compared directly
// with the expected popup value.
TEST(CoursePicker, TheConfirmationPopupDecision) {
    struct Case {
        const char* what;
        // Progress of the course on calmFocus(). The value 13 still counts as unfinished and 14 as
        // finished, so the two rows sit on either side of that limit.
        std::optional<std::int64_t> currentProgress;  // none: no current course
        bool currentMissingFromContent;
        bool sameFocus;
        bool popup;
    };
    // The popup is expected in just one row: a current course that is still in the content, is
    // unfinished and has another focus than the target. Each of the other rows breaks one of these
    // conditions.
    for (auto c : std::initializer_list<Case>{{"no current course", std::nullopt, false, false, false},
                                              {"current focus gone from the content", 3, true, false, false},
                                              {"the current course again", 3, false, true, false},
                                              {"current course finished", 14, false, false, false},
                                              {"leaving an unfinished course", 13, false, false, true}}) {
        AppState initial = readyState();
        if (c.currentProgress) startCourse(initial, calmFocus(), *c.currentProgress);
        // The focus is erased after the course was started, so the course data still names it
        // while the content no longer has it.
        if (c.currentMissingFromContent) initial.mivell.remoteContents().resources.focuses.erase(calmFocus());
        Road road(initial);
        const auto target = c.sameFocus ? calmFocus() : back();
        // Relies on the voice-over being on in the ready state; otherwise the flag could not show
        // whether the action has run.
        auto confirm = std::make_shared<const LiveLogic::SetVoiceOverEnabled>(false);
        road.run(CoursePickerLogic::ShowPickerConfirmation(focusResource(target), confirm));
        EXPECT_EQ(road.state().uiState.live.voiceOverEnabled, c.popup) << c.what;
        auto nav = road.navigations();
        ASSERT_EQ(nav.size(), c.popup ? 1u : 0u) << c.what;
        // The remaining checks read nav[0], which exists just when a popup was shown.
        if (!c.popup) continue;
        EXPECT_EQ(nav[0].id, "coachPopup");
        auto popup = std::any_cast<CoachPopupLogic::Context>(nav[0].context);
        EXPECT_EQ(popup.message, "You're currently doing the " + nameOf(calmFocus()) +
                                     " course, I'll save your progress so you can continue it later.");
        EXPECT_EQ(popup.confirmText, "Ok! Start " + nameOf(back()) + " Course");
        EXPECT_EQ(popup.cancelText, "Keep On Doing " + nameOf(calmFocus()) + " Course");
        EXPECT_TRUE(popup.isDismissibleOnOutsideTap);
        // Confirming dispatches the action that was held back. The closure returns nothing to wait
        // on, so the main queue is pumped until the flag drops.
        popup.didConfirmClosure();
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !road.state().uiState.live.voiceOverEnabled; }));
        // The cancel closure is tried on the same context. The navigation list then holds the show
        // at index 0 and the hide of the popup at index 1.
        popup.didCancelClosure();
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return road.navigations().size() == 2; }));
        EXPECT_EQ(road.navigations()[1].kind, "hide");
        EXPECT_EQ(road.navigations()[1].id, "coachPopup");
    }
}

// One store carries through the whole sequence, so each step depends on the courses left by the
// earlier ones. Moving a step changes what the later checks see, above all which course is current
// and how long its next class is.
TEST(CoursePicker, StartingResumingAndRetiming) {
    AppState initial = readyState();
    // Gives back() two completed runs and no running course. The level of a new run is the
    // completed count plus one, so starting it later has to give 2 + 1 = 3, while calmFocus()
    // without an entry starts at 1.
    initial.userData.courses.mutate().completedCourses.wrappedValue.emplace(
        back(), Models::CourseData::CompletedCourses{back(), 2, at(8, 0, 1)});
    Road road(initial);

    road.run(CoursePickerLogic::StartNewCourse(calmFocus(), ClassDuration::m15));
    EXPECT_EQ(road.courses().currentCourseFocusId, calmFocus());
    EXPECT_EQ(road.course(calmFocus()).level, 1);
    ASSERT_EQ(road.course(calmFocus()).classes.size(), 1u);
    EXPECT_EQ(road.course(calmFocus()).classes[0].duration, ClassDuration::m15);
    auto nav = road.navigations();
    EXPECT_EQ(nav.back().kind, "hide");
    EXPECT_EQ(nav.back().id, "coursePicker");
    EXPECT_TRUE(nav.back().trailing);

    // A second tap on the same start goes on with the run.
    const auto run = road.course(calmFocus());
    // The new length of 60 minutes is ignored because the course is already running: the whole
    // course is compared with the copy taken before, including its class of 15 minutes.
    road.run(CoursePickerLogic::StartNewCourse(calmFocus(), ClassDuration::m60));
    EXPECT_EQ(road.course(calmFocus()), run);

    // A course completed twice starts its third run.
    road.run(CoursePickerLogic::StartNewCourse(back(), ClassDuration::m30));
    EXPECT_EQ(road.course(back()).level, 3);
    EXPECT_EQ(road.course(back()).progress, 0);
    EXPECT_EQ(road.courses().currentCourseFocusId, back());

    // Resuming with the same length keeps the next class; another length makes it again.
    road.run(CoursePickerLogic::ResumeCourse(calmFocus(), ClassDuration::m15));
    // Starting back() made it the current course but left this one stored, so resuming finds the
    // same classes again and just switches the current focus.
    EXPECT_EQ(road.course(calmFocus()).classes, run.classes);
    EXPECT_EQ(road.courses().currentCourseFocusId, calmFocus());
    road.run(CoursePickerLogic::ResumeCourse(calmFocus(), ClassDuration::m60));
    // The size stays at one because the class of 15 minutes is replaced, not joined by a second
    // one.
    ASSERT_EQ(road.course(calmFocus()).classes.size(), 1u);
    EXPECT_EQ(road.course(calmFocus()).classes[0].duration, ClassDuration::m60);

    // Re-timing to the same length changes nothing; another one makes the class again.
    const auto before = road.courses();
    road.run(CoursePickerLogic::UpdateCurrentCourseDuration(ClassDuration::m60));
    // Compares the complete course data, so a class generated again would show up here even if its
    // length were the same.
    EXPECT_EQ(road.courses(), before);
    road.run(CoursePickerLogic::UpdateCurrentCourseDuration(ClassDuration::m30));
    // Both places have to follow: the length stored for the course, which later classes use, and
    // that of the class already made.
    EXPECT_EQ(road.course(calmFocus()).classDuration, ClassDuration::m30);
    EXPECT_EQ(road.course(calmFocus()).classes.at(0).duration, ClassDuration::m30);
}

// Calls updateState directly on a plain state, with no store in between. EXPECT_DEATH runs the
// statement in a child process, so the stop does not end the test run. The line number is matched
// as digits, which lets the logic file change without breaking this test.
TEST(CoursePickerDeathTest, ResumingACourseThatWasNeverStartedStops) {
    AppState state = readyState();
    EXPECT_DEATH(CoursePickerLogic::UpdateDuration(Models::ContentID("never"), ClassDuration::m15).updateState(state),
                 "Fatal error: This should never happen as we are trying to resume a course that doesn't exist\\. "
                 "File: App/Logic/CoursePicker/CoursePickerLogic\\. Line: [0-9]+");
}

// Runs six actions but expects five navigations: opening the details of a completed course shows
// nothing. The expected list therefore goes from the picker straight to the started course.
TEST(CoursePicker, ScreensAsNavigationValues) {
    Road road;
    road.run(CoursePickerLogic::GoToView());
    // Differs from the started card in kind, level and progress. The progress of 100 against 42
    // lets the check on nav[1] prove which of the two cards opened the screen.
    CoursePickerLogic::CardType completed{CoursePickerLogic::CardType::Kind::completedCourse, focusResource(calmFocus()), 2, 100};
    road.run(CoursePickerLogic::GoToDetailView(completed));
    CoursePickerLogic::CardType started{CoursePickerLogic::CardType::Kind::startedCourse, focusResource(calmFocus()), 1, 42};
    road.run(CoursePickerLogic::GoToDetailView(started));
    road.run(CoursePickerLogic::ShowCardDetailView(focusResource(back()), 2, 34));
    road.run(CoursePickerLogic::HideCardDetailView());
    road.run(CoursePickerLogic::UserDidRequestBack());
    auto nav = road.navigations();
    struct Expected {
        const char* kind;
        const char* id;
        bool animated;
    };
    const std::vector<Expected> expected = {{"show", "coursePicker", false},
                                            {"show", "coursePickerDetail", true},
                                            {"show", "cardDetail", true},
                                            {"hide", "cardDetail", true},
                                            {"hide", "coursePickerDetail", true}};
    // Asserted before the loop, since the loop indexes nav by the length of the expected list.
    ASSERT_EQ(nav.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(nav[i].kind, expected[i].kind) << i;
        EXPECT_EQ(nav[i].id, expected[i].id) << i;
        EXPECT_EQ(nav[i].animated, expected[i].animated) << i;
        EXPECT_FALSE(nav[i].trailing) << i;
    }
    EXPECT_EQ(std::any_cast<CoursePickerLogic::CardType>(nav[1].context).progress, 42);
    auto card = std::any_cast<CoursePickerLogic::CardDetailContext>(nav[2].context);
    EXPECT_EQ(card.focus.id, back());
    EXPECT_EQ(card.level, 2);
    EXPECT_EQ(card.actionButtonBottomInset, 34);
}

// An answer for the class moves the modifier of the class and leaves the user level and the course
// length alone. An answer for the course moves the user level, stores the length for the course
// and makes the class again with modifier 0. Each row passes classSettings, so it is the answer
// that decides, not the type of settings.
TEST(CourseSettings, ClassAndCourseArithmetic) {
    struct Case {
        const char* what;
        DifficultyType difficulty;
        ConfirmationAnswer answer;
        ClassDuration duration;
        double levelBefore;
        double modifierBefore;
        double levelAfter;
        double modifierAfter;
        ClassDuration courseDuration;
    };
    // Harder adds 0.25, so 0.25 becomes 0.5; easiest takes 0.5 off, so 0 becomes -0.5. Hardest for
    // the course lifts level 2 to 2.5 and drops the old modifier of 0.25. Easier from 1.1 would
    // fall below 1, so the level stops at 1.
    const std::vector<Case> cases = {
        {"same settings, class only", DifficultyType::normal, ConfirmationAnswer::updateClass, ClassDuration::m30, 2, 0.25, 2, 0.25, ClassDuration::m30},
        {"harder on a harder class", DifficultyType::harder, ConfirmationAnswer::updateClass, ClassDuration::m15, 2, 0.25, 2, 0.5, ClassDuration::m30},
        {"easiest for the class", DifficultyType::easiest, ConfirmationAnswer::updateClass, ClassDuration::m60, 2, 0, 2, -0.5, ClassDuration::m30},
        {"hardest for the course", DifficultyType::hardest, ConfirmationAnswer::updateCourse, ClassDuration::m60, 2, 0.25, 2.5, 0, ClassDuration::m60},
        {"easier for the course, kept at 1", DifficultyType::easier, ConfirmationAnswer::updateCourse, ClassDuration::m15, 1.1, 0, 1, 0, ClassDuration::m15},
    };
    for (const auto& c : cases) {
        AppState initial = readyState();
        startCourse(initial, calmFocus(), 0);
        initial.userData.userLevel = c.levelBefore;
        Road road(initial);
        // Makes the class that the answer will change, with the modifier of the row. Without it
        // there would be no earlier modifier to build on.
        road.run(ClassLogic::GenerateCourseClassIfNeeded(c.modifierBefore, std::nullopt));
        road.run(CourseSettingsLogic::AnswerConfirmation(c.difficulty, c.duration, SettingsType::classSettings, c.answer));
        const auto& course = road.course(calmFocus());
        ASSERT_EQ(course.classes.size(), 1u) << c.what;
        EXPECT_DOUBLE_EQ(course.classes[0].userLevelModifier, c.modifierAfter) << c.what;
        EXPECT_EQ(course.classes[0].duration, c.duration) << c.what;
        EXPECT_EQ(course.classDuration, c.courseDuration) << c.what;
        EXPECT_DOUBLE_EQ(road.state().userData.userLevel, c.levelAfter) << c.what;
    }
}

// With progress 14 there is no next class to make again, so the class list stays empty while the
// level and the length are still stored.
TEST(CourseSettings, AFinishedCourseStillTakesTheLevelAndLength) {
    auto made = startedRoad(14);
    Road& road = *made;
    road.run(CourseSettingsLogic::AnswerConfirmation(DifficultyType::harder, ClassDuration::m15, SettingsType::courseSettings,
                                                     ConfirmationAnswer::updateCourse));
    EXPECT_DOUBLE_EQ(road.state().userData.userLevel, 1.25);
    EXPECT_EQ(road.course(calmFocus()).classDuration, ClassDuration::m15);
    EXPECT_TRUE(road.course(calmFocus()).classes.empty());
}

// The time is driven by the scheduler of the road, so the two seconds pass without real waiting
// and the limit can be tested to the millisecond.
TEST(CourseSettings, TheCustomisationHidesTwoSecondsAfterTheAnswer) {
    auto made = startedRoad(0);
    Road& road = *made;
    road.run(CourseSettingsLogic::GoToCustomizeSettings(SettingsType::courseSettings));
    auto screen = std::any_cast<CourseSettingsLogic::CustomizeSettingsContext>(road.navigations().back().context);
    EXPECT_EQ(screen.settingsType, SettingsType::courseSettings);
    EXPECT_EQ(screen.selectedDifficultyModifierType, DifficultyType::normal);
    EXPECT_FALSE(screen.selectedLength);
    road.run(CourseSettingsLogic::GoToConfirmation(DifficultyType::easier, ClassDuration::m15, SettingsType::classSettings));
    auto confirmation =
        std::any_cast<CourseSettingsLogic::ClassSettingsConfirmationContext>(road.navigations().back().context);
    EXPECT_EQ(road.navigations().back().id, "classSettingsConfirmation");
    EXPECT_EQ(confirmation.difficultyType, DifficultyType::easier);
    EXPECT_FALSE(confirmation.currentLoader);

    // Drops the two screens recorded so far, so that the checks below count just what follows the
    // answer.
    road.forget();
    road.run(CourseSettingsLogic::AnswerConfirmation(DifficultyType::easier, ClassDuration::m15, SettingsType::classSettings,
                                                     ConfirmationAnswer::updateClass));
    // One millisecond short of the delay. Settling lets pending work finish first, so an empty
    // list means that the hide is not due yet, not that it is still on its way.
    road.scheduler->advance(Dispatch::DispatchTimeInterval::milliseconds(1999));
    road.settle();
    EXPECT_TRUE(road.navigations().empty());
    road.scheduler->advance(Dispatch::DispatchTimeInterval::milliseconds(1));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return road.navigations().size() == 1; }));
    EXPECT_EQ(road.navigations()[0].kind, "hide");
    EXPECT_EQ(road.navigations()[0].id, "customizeSettings");
    EXPECT_FALSE(road.navigations()[0].animated);

}

// What gets hidden follows the routes on screen, not the settings type, which is courseSettings in
// each case. With both confirmations open, the course one goes first although it comes last in the
// routes; home is left alone.
TEST(CourseSettings, DismissingTheConfirmationsOnScreen) {
    struct Case {
        std::vector<std::string> onScreen;
        std::vector<std::string> hidden;
    };
    for (const auto& c : std::vector<Case>{
             {{"home", "classSettingsConfirmation", "courseSettingsConfirmation"}, {"courseSettingsConfirmation", "classSettingsConfirmation"}},
             {{"home", "classSettingsConfirmation"}, {"classSettingsConfirmation"}},
             {{"home"}, {}}}) {
        Road road;
        road.routesOnScreen = c.onScreen;
        road.run(CourseSettingsLogic::DismissConfirmation(DifficultyType::normal, ClassDuration::m30, SettingsType::courseSettings));
        std::vector<std::string> hidden;
        for (const auto& n : road.navigations()) hidden.push_back(n.id);
        EXPECT_EQ(hidden, c.hidden);
    }
}
