// One class from the course card to the next class, through a real store:
// details, playing, the feedback chat and what completing it counts.
#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/ClassFeedback/ClassFeedbackLogic.hpp"
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Logic/Poses/PosesLogic.hpp"
#include "App/Logic/UserLevelLogic.hpp"
#include "App/Tests/ClassRoad/ClassRoadSupport.hpp"

using namespace ClassRoadTests;
using ClassFeedbackLogic::Context;
using LiveLogic::ClassQuitType;
using Models::ClassFeedback;
using Models::ClassDuration;
using TriggerType = Mivell::Models::Review::TriggerType;
using DetailType = UIState::ClassDetailState::ClassType;

namespace {

// The first and second ids in sorted order, not ids looked up by name; the sample content needs at
// least two focuses.
const Models::ContentID calm() { return focusIds()[0]; }
const Models::ContentID other() { return focusIds()[1]; }

// A course started through the picker: current, at `progress`, its next class generated.
// Moves the current course to `progress`, the classes before it done.
struct AdvanceCourse final : Vornic::StateUpdater<AppState> {
    explicit AdvanceCourse(std::int64_t progress) : progress(progress) {}
    std::int64_t progress;
    void updateState(AppState& state) const override {
        auto& courses = state.userData.courses.mutate();
        // Needs a current course that is started and, for a progress above its class count, has at
        // least one class to copy. With one class and progress 3 the loop fills places 0 to 2, so
        // the next class generated lands at place 3.
        auto& course = courses.startedCourses.wrappedValue.at(*courses.currentCourseFocusId);
        while (static_cast<std::int64_t>(course.classes.size()) < progress) course.classes.push_back(course.classes[0]);
        course.progress = progress;
    }
};

// Builds the state a test starts from. Progress 0 gives one generated class; progress 3 gives
// three filler classes and a generated one at place 3, so the class at index `progress` is the one
// to play.
std::unique_ptr<Road> courseRoad(std::int64_t progress = 0, AppState initial = readyState()) {
    startCourse(initial, calm(), 0);
    auto road = std::make_unique<Road>(initial);
    // The first class must exist before AdvanceCourse runs, because that copies it as filler.
    road->run(ClassLogic::GenerateCourseClassIfNeeded(0, std::nullopt));
    if (progress > 0) {
        road->run(AdvanceCourse(progress));
        road->run(ClassLogic::GenerateCourseClassIfNeeded(0, std::nullopt));
    }
    // Drops the set-up's own actions, so counts and navigation in a test start from nothing.
    road->forget();
    return road;
}

// Plays the class the details show and quits it; the chat's context.
Context playAndQuit(Road& road, Models::ClassType type, ClassQuitType quit, double maxTime = 1805.7) {
    auto shown = road.state().uiState.classDetail.currentClassType->zaveClass(road.state());
    EXPECT_TRUE(shown);
    road.run(LiveLogic::GoToLiveView(*shown, type));
    // Leaves a saved position of 42.5 in sequence 1, which the resume tests look for later.
    road.run(LiveLogic::UpdateLiveVideoTime(42.5, 1, *shown));
    road.run(LiveLogic::QuitClass(shown->sequences.front(), 60, maxTime, quit, false));
    // Built by hand from the same values given to QuitClass, so it stands for the chat context at
    // its first question.
    return Context{Context::Step::firstQuestion, shown->sequences.front(), 60, maxTime, quit, false};
}

// Walks the chat from the first answer to its dismissal. The emoji step is left out for an
// unfinished class, and settling at the end lets actions that nobody waits on, such as the review
// trigger, show up before the checks.
void answer(Road& road, const Context& context, ClassFeedback feedback) {
    road.run(ClassFeedbackLogic::SelectClassFeedback(feedback, context));
    if (context.classQuitType != ClassQuitType::unfinished)
        road.run(ClassFeedbackLogic::ConfirmEmoji(ClassFeedbackLogic::Emoji::second, context));
    road.run(ClassFeedbackLogic::CompleteClassFeedback(context));
    road.run(ClassFeedbackLogic::DismissView());
    road.settle();
}

double levelAfter(const Models::UserData& before, ClassFeedback feedback, const Models::ContentID& focus,
                  ClassDuration duration) {
    // Works on a copy, so the caller's snapshot can still be compared afterwards.
    Models::UserData user = before;
    // Uses the app's own level rule, so a comparison with this value checks which focus, length
    // and answer the road fed into the rule, not the rule's numbers.
    UserLevelLogic::updateAfterFeedback(user, feedback, sampleContent().focuses.at(focus).appDefined.progressionMultiplier,
                                        duration);
    return user.userLevel;
}

} // namespace

TEST(ClassRoad, CourseClassFromDetailsToTheNextClass) {
    auto made = courseRoad();
    Road& road = *made;
    // A copy, because the state this class is read from changes with the actions that follow.
    const Models::ZaveClass played = road.course(calm()).classes.at(0);

    road.run(ClassDetailsLogic::GoToCourseClass());
    EXPECT_EQ(road.state().uiState.classDetail.currentClassType, DetailType::course());
    auto nav = road.navigations();
    // Exactly one navigation is expected, since courseRoad forgot those of its set-up.
    ASSERT_EQ(nav.size(), 1u);
    EXPECT_EQ(nav[0].kind, "show");
    EXPECT_EQ(nav[0].id, "classDetails");
    EXPECT_TRUE(nav[0].animated);
    EXPECT_EQ(std::any_cast<DetailType>(nav[0].context), DetailType::course());

    road.run(LiveLogic::GoToLiveView(played, Models::ClassType::course));
    // Entering the live view already saves the class for resuming, before any time has been
    // reported.
    ASSERT_TRUE(road.state().restorableClassState);
    EXPECT_EQ(road.state().restorableClassState->unfinishedClass, played);
    auto live = std::any_cast<LiveLogic::LiveViewContext>(road.navigations().back().context);
    EXPECT_EQ(road.navigations().back().id, "live");
    // A fresh start carries no position to restore, unlike the resumed class in the next test.
    EXPECT_FALSE(live.sequenceIndexToRestore);
    EXPECT_TRUE(road.state().uiState.live.shouldShowIntroVideo);

    // Time reports move the saved position; a report of another class does not.
    road.run(LiveLogic::CloseIntroVideo());
    // Playback begins only once the intro video is closed.
    EXPECT_TRUE(road.state().uiState.live.videoIsPlaying);
    road.run(LiveLogic::UpdateLiveVideoTime(12.0, 1, played));
    Models::ZaveClass stale = played;
    // A changed name is enough to make this a different class, as the comparison covers the whole
    // value. Its report of 3.0 in sequence 0 is ignored and 12.0 in sequence 1 stays.
    stale.name += " (earlier)";
    road.run(LiveLogic::UpdateLiveVideoTime(3.0, 0, stale));
    EXPECT_EQ(road.state().restorableClassState->currentSequenceIndex, 1);
    EXPECT_EQ(road.state().restorableClassState->currentTimeInSequence, 12.0);

    road.run(LiveLogic::QuitClass(played.sequences.back(), 0, 1805.7, ClassQuitType::completed, false));
    EXPECT_FALSE(road.state().uiState.live.videoIsPlaying);
    auto chat = std::any_cast<Context>(road.navigations().back().context);
    EXPECT_EQ(road.navigations().back().id, "classFeedback");
    EXPECT_EQ(chat.step, Context::Step::firstQuestion);
    EXPECT_EQ(chat.maxTimeReached, 1805.7);

    road.run(ClassFeedbackLogic::SelectClassFeedback(ClassFeedback::ok, chat));
    EXPECT_EQ(std::any_cast<Context>(road.navigations().back().context).step, Context::Step::secondQuestion);
    // The second answer is given at the second question and must not replace the first, so
    // selectedFeedback is still ok further down.
    road.run(ClassFeedbackLogic::SelectClassFeedback(ClassFeedback::hard, chat));
    road.run(ClassFeedbackLogic::ConfirmEmoji(ClassFeedbackLogic::Emoji::first, chat));
    EXPECT_EQ(std::any_cast<Context>(road.navigations().back().context).step, Context::Step::complete);
    EXPECT_EQ(road.state().uiState.classFeedback.selectedFeedback, ClassFeedback::ok);

    // Taken after the answers but before completion, as the level changes only when the feedback
    // is completed.
    const Models::UserData before = road.state().userData;
    // Moves the clock away from the 9:00 start, so the dates below can only match if they were
    // taken at completion.
    road.clock.set(at(18, 30));
    road.run(ClassFeedbackLogic::CompleteClassFeedback(chat));
    road.run(ClassFeedbackLogic::DismissView());
    road.settle();

    const auto& sessions = road.state().userData.profile->zaveSessions;
    ASSERT_EQ(sessions.size(), 1u);
    // The time reached is cut to whole seconds: 1805.7 becomes 1805, not 1806.
    EXPECT_EQ(sessions[0].duration, 1805);
    EXPECT_EQ(sessions[0].date, at(18, 30));
    const auto& course = road.course(calm());
    EXPECT_EQ(course.progress, 1);
    EXPECT_EQ(course.lastClassDate, at(18, 30));
    EXPECT_FALSE(road.state().restorableClassState);
    // The level follows the first answer, ok, although the second one was hard.
    EXPECT_DOUBLE_EQ(road.state().userData.userLevel, levelAfter(before, ClassFeedback::ok, calm(), played.duration));
    EXPECT_GT(road.state().userData.userLevel, before.userLevel);
    // Completing the class also generates the next one: the played class stays at place 0 and the
    // new one is added at place 1.
    ASSERT_EQ(course.classes.size(), 2u);
    EXPECT_EQ(course.classes[0], played);
    EXPECT_EQ(course.classes[1].focusId, calm());
    // One class done is far from the end of the course, so no completion is reported.
    EXPECT_TRUE(road.dispatched<CourseMetrics::TrackCourseCompleted>().empty());
    EXPECT_EQ(road.navigations().back().id, "classFeedback");
    EXPECT_EQ(road.navigations().back().kind, "hide");
    EXPECT_TRUE(road.navigations().back().trailing);

    // The hard trigger waits 10 s on the scheduler before it is counted.
    auto triggers = road.dispatched<ReviewTrigger::ProcessTrigger>();
    // One completed class gives one trigger, whatever the number of questions answered.
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0]->trigger, TriggerType::hard);
    EXPECT_EQ(triggers[0]->delay, 10.0);
    // The delayed work has to be on the manual scheduler before time is advanced, or the advance
    // would pass it by.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return road.reviewMainScheduler->delayedCount == 1; }));
    // Stops one millisecond short of the 10 s delay, so the count must still be 0; the last
    // millisecond then releases the trigger.
    road.scheduler->advance(Dispatch::DispatchTimeInterval::milliseconds(9999));
    EXPECT_EQ(road.reviewState().hardTriggerCount, 0);
    road.scheduler->advance(Dispatch::DispatchTimeInterval::milliseconds(1));
    // The trigger's effect on the state goes through the store, so the queue is pumped until it
    // arrives.
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return road.reviewState().hardTriggerCount == 1; }));
}

// Follows one class through both halves: put off with finishLater it counts for nothing, then
// resumed and marked as complete it counts exactly once.
TEST(ClassRoad, FinishLaterKeepsTheClassForResumingThenItCounts) {
    auto made = courseRoad(3);
    Road& road = *made;
    road.run(ClassDetailsLogic::GoToCourseClass());
    // Index 3 is the generated class, since the three before it are filler.
    const Models::ZaveClass played = road.course(calm()).classes.at(3);
    Context chat = playAndQuit(road, Models::ClassType::course, ClassQuitType::unfinished);
    const double level = road.state().userData.userLevel;

    road.run(ClassFeedbackLogic::SelectClassFeedback(ClassFeedback::finishLater, chat));
    // finishLater skips the second question and goes straight to the closing step.
    EXPECT_EQ(std::any_cast<Context>(road.navigations().back().context).step, Context::Step::complete);
    road.run(ClassFeedbackLogic::CompleteClassFeedback(chat));
    road.settle();
    EXPECT_TRUE(road.state().userData.profile->zaveSessions.empty());
    EXPECT_EQ(road.course(calm()).progress, 3);
    // The saved class outlives the chat here, while other answers to an unfinished class remove
    // it.
    ASSERT_TRUE(road.state().restorableClassState);
    EXPECT_EQ(road.state().restorableClassState->currentSequenceIndex, 1);
    EXPECT_EQ(road.state().restorableClassState->currentTimeInSequence, 42.5);
    EXPECT_EQ(road.state().userData.userLevel, level);
    EXPECT_TRUE(road.dispatched<ReviewTrigger::ProcessTrigger>().empty());

    // Resuming starts at the saved position and points the details at the class again.
    road.run(ClassDetailsLogic::SetCurrentClassType(DetailType::free(played)));
    // The details were just pointed at a free class on purpose, so the check below shows that
    // resuming sets them back to the restored course class.
    road.forget();
    road.run(LiveLogic::ResumeUnfinishedClass());
    auto live = std::any_cast<LiveLogic::LiveViewContext>(road.navigations().back().context);
    // The same place that playAndQuit reported, sequence 1 at 42.5.
    EXPECT_EQ(live.sequenceIndexToRestore, 1);
    EXPECT_EQ(live.timeInSequenceToRestore, 42.5);
    EXPECT_EQ(road.state().uiState.classDetail.currentClassType, DetailType::restored(Models::ClassType::course, played));
    // Resuming reads the saved position without resetting it, so leaving again at once loses
    // nothing.
    EXPECT_EQ(road.state().restorableClassState->currentTimeInSequence, 42.5);

    // Quitting this time passes no sequence, and the context has to match the arguments of
    // QuitClass below.
    Context resumed{Context::Step::firstQuestion, std::nullopt, 0, 900, ClassQuitType::markedAsComplete, true};
    road.run(LiveLogic::QuitClass(std::nullopt, 0, 900, ClassQuitType::markedAsComplete, true));
    answer(road, resumed, ClassFeedback::easy);
    EXPECT_EQ(road.state().userData.profile->zaveSessions.size(), 1u);
    // Progress moves from 3 to 4 only now, once for the two sittings.
    EXPECT_EQ(road.course(calm()).progress, 4);
    EXPECT_FALSE(road.state().restorableClassState);
    // The history was cleared before resuming, so this counts the second sitting alone; the first
    // was checked to have none.
    EXPECT_EQ(road.dispatched<ReviewTrigger::ProcessTrigger>().size(), 1u);
}

// The course to credit must come from the played class, not from whichever course is current when
// the feedback is completed.
TEST(ClassRoad, AClassResumedAfterAChangeOfCourseCountsForTheCourseItWasPlayedIn) {
    auto made = courseRoad(3);
    Road& road = *made;
    road.run(ClassDetailsLogic::GoToCourseClass());
    const Models::ZaveClass played = road.course(calm()).classes.at(3);
    Context chat = playAndQuit(road, Models::ClassType::course, ClassQuitType::unfinished);
    // Puts the class off through the whole chat, including its dismissal, and the saved class must
    // survive that too.
    answer(road, chat, ClassFeedback::finishLater);
    ASSERT_TRUE(road.state().restorableClassState);

    // Another course becomes current before the class is resumed.
    road.run(CoursePickerLogic::StartNewCourse(other(), ClassDuration::m15));
    ASSERT_EQ(road.courses().currentCourseFocusId, other());
    // Starting the course has already generated its first class, so a wrongly credited completion
    // would have a course to land on.
    ASSERT_EQ(road.course(other()).classes.size(), 1u);
    // Taken after the change of course, so the level comparison below covers the resumed class
    // only.
    const Models::UserData before = road.state().userData;

    road.forget();
    road.run(LiveLogic::ResumeUnfinishedClass());
    // The details show the saved class even though the current course is now another one.
    EXPECT_EQ(road.state().uiState.classDetail.currentClassType->zaveClass(road.state()), played);
    Context resumed{Context::Step::firstQuestion, std::nullopt, 0, 900, ClassQuitType::completed, true};
    road.run(LiveLogic::QuitClass(std::nullopt, 0, 900, ClassQuitType::completed, true));
    answer(road, resumed, ClassFeedback::ok);

    EXPECT_EQ(road.course(calm()).progress, 4) << "the course the class was played in moves on";
    // Course and session are stamped with the same moment.
    EXPECT_EQ(road.course(calm()).lastClassDate, road.state().userData.profile->zaveSessions.back().date);
    EXPECT_EQ(road.course(other()).progress, 0) << "the current course is untouched";
    EXPECT_FALSE(road.course(other()).lastClassDate);
    // The two courses differ in focus and in length, m30 against m15, so the expected level is
    // worked out from the played class for both.
    EXPECT_DOUBLE_EQ(road.state().userData.userLevel, levelAfter(before, ClassFeedback::ok, calm(), played.duration))
        << "the level moves by the played class's focus and length";
    EXPECT_FALSE(road.state().restorableClassState);
}

// The counterpart to finishLater: a real answer to an unfinished class adjusts the level and gives
// the class up, but no session, progress or review trigger results.
TEST(ClassRoad, AnUnfinishedClassMovesTheLevelButRecordsNothing) {
    auto made = courseRoad(2);
    Road& road = *made;
    road.run(ClassDetailsLogic::GoToCourseClass());
    const Models::ZaveClass played = road.course(calm()).classes.at(2);
    Context chat = playAndQuit(road, Models::ClassType::course, ClassQuitType::unfinished);
    // Taken after quitting, so the only change left to compare is that of the feedback.
    const Models::UserData before = road.state().userData;
    answer(road, chat, ClassFeedback::hard);

    EXPECT_TRUE(road.state().userData.profile->zaveSessions.empty());
    EXPECT_EQ(road.course(calm()).progress, 2);
    // With hard as the answer the class can no longer be resumed.
    EXPECT_FALSE(road.state().restorableClassState);
    EXPECT_DOUBLE_EQ(road.state().userData.userLevel, levelAfter(before, ClassFeedback::hard, calm(), played.duration));
    EXPECT_TRUE(road.dispatched<ReviewTrigger::ProcessTrigger>().empty());
    EXPECT_TRUE(road.dispatched<CourseMetrics::TrackCourseCompleted>().empty());
}

// A free class adds a session and a review trigger, while the current course keeps its progress
// and its classes.
TEST(ClassRoad, AFreeClassIsRecordedWithoutTouchingTheCourse) {
    auto made = courseRoad(1);
    Road& road = *made;
    // Two draws with the same choice may differ; each matches the choice.
    road.run(ClassDetailsLogic::GoToFreeClass(ClassGenerator::DifficultyModifier::harder, other(), ClassDuration::m15));
    auto first = road.state().uiState.classDetail.currentClassType->zaveClass(road.state());
    ASSERT_TRUE(first);
    // The focus asked for is not that of the current course, which shows that the choice and not
    // the course decides.
    EXPECT_EQ(first->focusId, other());
    EXPECT_EQ(first->duration, ClassDuration::m15);
    EXPECT_EQ(std::any_cast<DetailType>(road.navigations().back().context), DetailType::free(*first));

    // Reaches 600.2 seconds, which the session below records as 600.
    Context chat = playAndQuit(road, Models::ClassType::free, ClassQuitType::completed, 600.2);
    answer(road, chat, ClassFeedback::ok);
    EXPECT_EQ(road.state().userData.profile->zaveSessions.at(0).duration, 600);
    EXPECT_EQ(road.course(calm()).progress, 1);
    // Still the filler class and the one generated in the set-up; a free class does not cause
    // another course class to be generated.
    EXPECT_EQ(road.course(calm()).classes.size(), 2u);
    EXPECT_EQ(road.dispatched<ReviewTrigger::ProcessTrigger>().size(), 1u);

    // No such focus: nothing is shown.
    road.forget();
    // The action itself must still succeed, because run fails the test otherwise; it only leaves
    // out the navigation. The history was cleared first, so an empty list is conclusive.
    road.run(ClassDetailsLogic::GoToFreeClass(ClassGenerator::DifficultyModifier::normal, Models::ContentID("nowhere"),
                                              ClassDuration::m30));
    EXPECT_TRUE(road.navigations().empty());
}

// Leaves the current course (as an earlier version could).
struct ForgetCurrentCourse final : Vornic::StateUpdater<AppState> {
    // Only the pointer to the current course goes; the started course and its progress stay in the
    // state.
    void updateState(AppState& state) const override { state.userData.courses.mutate().currentCourseFocusId.reset(); }
};

// Completing a daily class must record the session and mark the class done even when there is no
// current course to look up.
TEST(ClassRoad, TheHistoryIsKeptWithoutACurrentCourse) {
    auto made = courseRoad(4);
    Road& road = *made;
    // The daily class is generated while the course is still current, and the course is dropped
    // afterwards.
    road.run(ClassLogic::GenerateDailyClassIfNeeded());
    ASSERT_TRUE(road.courses().dailyClass);
    road.run(ForgetCurrentCourse());

    road.run(ClassDetailsLogic::GoToDailyClass());
    road.settle();
    EXPECT_EQ(road.state().uiState.classDetail.currentClassType, DetailType::daily(road.courses().dailyClass->zaveClass));
    answer(road, playAndQuit(road, Models::ClassType::daily, ClassQuitType::completed), ClassFeedback::ok);
    EXPECT_EQ(road.state().userData.profile->zaveSessions.size(), 1u);
    // A daily class carries its own completed mark, apart from any course progress.
    EXPECT_TRUE(road.courses().dailyClass->isCompleted);
    // The course is still in the state, though no longer current, and keeps its progress of 4.
    EXPECT_EQ(road.course(calm()).progress, 4);
    EXPECT_EQ(road.dispatched<ReviewTrigger::ProcessTrigger>().size(), 1u);
}

// Applies the state updater directly to a plain state; no store is needed, as only the counting
// rule is under test.
TEST(ClassRoad, AClassOfACourseThatHasEndedDoesNotCompleteItAgain) {
    // The course ended (its last class, or the staff's completion), another
    // one started, and a class of the first, resumed, is then finished.
    AppState state = readyState();
    // A progress equal to classesPerCourse means that no class is left, so the course has ended.
    startCourse(state, calm(), Models::CourseData::classesPerCourse);
    state.userData.courses.mutate().completedCourses.wrappedValue.emplace(
        calm(), Models::CourseData::CompletedCourses{calm(), 1, at(8, 0, 1)});
    // Makes the other course current while the ended one stays among the started courses.
    startCourse(state, other(), 0);
    Models::ZaveClass resumed;
    resumed.focusId = calm();
    // The class is held as a course class in the details, which is where the updater has to find
    // its focus.
    state.uiState.classDetail.currentClassType = DetailType{DetailType::Course{resumed}};
    ClassFeedbackLogic::ConfirmFeedback(Context{}, at(9)).updateState(state);
    const auto& courses = *state.userData.courses;
    // Still 1 with the old date: a further class of an ended course neither raises the count nor
    // moves the date to 9:00.
    EXPECT_EQ(courses.completedCourses.wrappedValue.at(calm()).times, 1);
    EXPECT_EQ(courses.completedCourses.wrappedValue.at(calm()).lastCompletionDate, at(8, 0, 1));
    // The current course must not receive the completion in its place.
    EXPECT_FALSE(courses.completedCourses.wrappedValue.contains(other()));
}

// Checks both sides of the boundary. A course has 14 classes: from progress 12 the class played is
// the 13th and nothing completes, from 13 it is the 14th and the course completes.
TEST(ClassRoad, TheLastCourseClassCountsTheCompletionOnce) {
    struct Case {
        std::int64_t progress;
        // How often the course had been completed earlier; 0 leaves the entry out altogether, so
        // the first completion has to create it.
        std::int64_t completedBefore;
        bool tracked;
    };
    for (auto c : std::initializer_list<Case>{{12, 0, false}, {13, 0, true}, {13, 2, true}}) {
        // A new state and road for each case, so counts from one do not carry over to the next.
        AppState initial = readyState();
        if (c.completedBefore)
            initial.userData.courses.mutate().completedCourses.wrappedValue.emplace(
                calm(), Models::CourseData::CompletedCourses{calm(), c.completedBefore, at(8, 0, 1)});
        auto made = courseRoad(c.progress, initial);
    Road& road = *made;
        road.run(ClassDetailsLogic::GoToCourseClass());
        answer(road, playAndQuit(road, Models::ClassType::course, ClassQuitType::markedAsComplete), ClassFeedback::ok);
        const auto& courses = road.courses();
        // Progress moves on in each case, from 12 to 13 or from 13 to 14, whether or not the
        // course completes.
        EXPECT_EQ(road.course(calm()).progress, c.progress + 1);
        EXPECT_EQ(road.dispatched<CourseMetrics::TrackCourseCompleted>().size(), c.tracked ? 1u : 0u) << c.progress;
        if (c.tracked) {
            // An existing count is raised and not overwritten: 0 becomes 1, and 2 becomes 3.
            EXPECT_EQ(courses.completedCourses.wrappedValue.at(calm()).times, c.completedBefore + 1);
            // The clock was never moved, so the date is the road's 9:00 start and replaces the
            // earlier one.
            EXPECT_EQ(courses.completedCourses.wrappedValue.at(calm()).lastCompletionDate, at(9));
            // No class after the last one.
            EXPECT_EQ(road.course(calm()).classes.size(), 14u);
        } else {
            // One class short of the end, not even an empty entry may appear.
            EXPECT_FALSE(courses.completedCourses.wrappedValue.contains(calm()));
        }

        // A free class after the course ended does not count it again.
        if (c.tracked) {
            road.run(ClassDetailsLogic::GoToFreeClass(ClassGenerator::DifficultyModifier::normal, other(), ClassDuration::m30));
            answer(road, playAndQuit(road, Models::ClassType::free, ClassQuitType::completed), ClassFeedback::ok);
            // The history is not cleared in between, so 1 is the report from the last course class
            // and the free class has added none.
            EXPECT_EQ(road.dispatched<CourseMetrics::TrackCourseCompleted>().size(), 1u);
            EXPECT_EQ(courses.completedCourses.wrappedValue.at(calm()).times, c.completedBefore + 1);
        }
    }
}
