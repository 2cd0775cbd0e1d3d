// The class screen's flags, the saved position, and the details screens'
// navigation with their review triggers.
#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Logic/Poses/PosesLogic.hpp"
#include "App/Tests/ClassRoad/ClassRoadSupport.hpp"

using namespace ClassRoadTests;
using TriggerType = Mivell::Models::Review::TriggerType;

// The steps share one road, so each row starts from the flags the previous row left and the order
// must be kept. Closing a popup restores the playback from before it opened: the first quit popup
// goes from playing to paused and back to playing, while the second opens on a paused video and
// leaves it paused.
TEST(LiveFlags, PopupsKeepPlaybackAndControls) {
    Road road;
    struct Step {
        const char* what;
        std::function<void(Road&)> act;
        bool playing, controls;
    };
    // The last two values are the playback and the controls expected after the step. Hiding the
    // controls is tried under each popup, where it has no effect, and once more at the end with no
    // popup open, where it works.
    const std::vector<Step> steps = {
        {"intro closed", [](Road& r) { r.run(LiveLogic::CloseIntroVideo()); }, true, false},
        {"controls shown", [](Road& r) { r.run(LiveLogic::SetControlsStatus(true)); }, true, true},
        {"quit popup pauses", [](Road& r) { r.run(LiveLogic::ShowQuitClassPopup(true)); }, false, true},
        {"hiding controls under a popup is ignored", [](Road& r) { r.run(LiveLogic::SetControlsStatus(false)); }, false, true},
        {"popup closed: playing again", [](Road& r) { r.run(LiveLogic::ShowQuitClassPopup(false)); }, true, true},
        {"paused by the user", [](Road& r) { r.run(LiveLogic::PauseVideo()); }, false, true},
        {"popup while paused", [](Road& r) { r.run(LiveLogic::ShowQuitClassPopup(true)); }, false, true},
        {"popup closed: still paused", [](Road& r) { r.run(LiveLogic::ShowQuitClassPopup(false)); }, false, true},
        {"sound popup open", [](Road& r) { r.run(LiveLogic::SetAmbientSoundPopupStatus(true)); }, false, true},
        {"controls stay under the sound popup", [](Road& r) { r.run(LiveLogic::SetControlsStatus(false)); }, false, true},
        {"sound popup closed", [](Road& r) { r.run(LiveLogic::SetAmbientSoundPopupStatus(false)); }, false, true},
        {"controls hidden", [](Road& r) { r.run(LiveLogic::SetControlsStatus(false)); }, false, false},
    };
    for (const auto& step : steps) {
        step.act(road);
        EXPECT_EQ(road.state().uiState.live.videoIsPlaying, step.playing) << step.what;
        EXPECT_EQ(road.state().uiState.live.shouldShowControls, step.controls) << step.what;
    }
    // Choosing a sound stores its id in the user data, and passing no id clears the choice again.
    road.run(LiveLogic::SelectAmbientSound(Models::ContentID("rain")));
    EXPECT_EQ(road.state().userData.selectedAmbientSoundId, Models::ContentID("rain"));
    road.run(LiveLogic::SelectAmbientSound(std::nullopt));
    EXPECT_FALSE(road.state().userData.selectedAmbientSoundId);
}

// A position needs both the sequence and the time in it. When one is missing, neither is used: the
// saved position goes back to zero and the class screen gets nothing to restore.
TEST(LiveFlags, AnIncompletePositionIsAFreshStart) {
    Road road;
    // Opens the details first, because the class used below is read from the class type they leave
    // in the state.
    road.run(ClassDetailsLogic::GoToFreeClass(ClassGenerator::DifficultyModifier::normal, focusIds()[2],
                                              Models::ClassDuration::m30));
    const auto zaveClass = *road.state().uiState.classDetail.currentClassType->zaveClass(road.state());
    road.run(LiveLogic::GoToLiveView(zaveClass, Models::ClassType::free));
    // Moves the position away from zero and, in the next step, turns the voice-over off. Without
    // these two changes the checks after the second opening would pass even if nothing had been
    // reset.
    road.run(LiveLogic::UpdateLiveVideoTime(30, 2));
    road.run(LiveLogic::SetVoiceOverEnabled(false));

    road.run(LiveLogic::GoToLiveView(zaveClass, Models::ClassType::free, 2, std::nullopt));
    EXPECT_EQ(road.state().restorableClassState->currentSequenceIndex, 0);
    EXPECT_EQ(road.state().restorableClassState->currentTimeInSequence, 0.0);
    EXPECT_TRUE(road.state().uiState.live.voiceOverEnabled);
    auto live = std::any_cast<LiveLogic::LiveViewContext>(road.navigations().back().context);
    EXPECT_FALSE(live.sequenceIndexToRestore);
    EXPECT_FALSE(live.timeInSequenceToRestore);

    // A class without sequences leaves the saved one in place.
    Models::ZaveClass empty = zaveClass;
    // With no sequences there is nothing to play or resume, so the class saved before must survive
    // the call.
    empty.sequences.clear();
    road.run(LiveLogic::GoToLiveView(empty, Models::ClassType::daily));
    EXPECT_EQ(road.state().restorableClassState->unfinishedClass, zaveClass);
}

// Closing a details screen has two parts: hide the route, then dispatch the soft review trigger if
// the hide succeeded. Each case runs once with a working hide and once with a failing one.
TEST(DetailScreens, HidingPassesASoftTriggerOnlyOnceHidden) {
    const auto& pose = sampleContent().poses.begin()->second;
    struct Case {
        const char* what;
        // The same action object is dispatched to both roads, which is fine because it is const
        // and keeps no state from the first run.
        Vornic::DispatchablePtr close;
        const char* route;
    };
    const std::vector<Case> cases = {
        {"class details", std::make_shared<const ClassDetailsLogic::HideView>(), "classDetails"},
        {"pose details", std::make_shared<const PosesLogic::HideDetail>(pose, PosesLogic::PoseTriggerScreen::poseList),
         "poseDetail"},
    };
    for (const auto& c : cases) {
        Road road;
        // Dispatched on the store directly because the test needs the result of the action, which
        // tells whether the screen was hidden.
        auto closed = road.store->dispatch(c.close);
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !closed.isPending(); }));
        EXPECT_TRUE(*closed.result()) << c.what;
        auto nav = road.navigations();
        ASSERT_EQ(nav.size(), 1u) << c.what;
        EXPECT_EQ(nav[0].kind, "hide");
        EXPECT_EQ(nav[0].id, c.route);
        EXPECT_TRUE(nav[0].animated);
        EXPECT_FALSE(nav[0].trailing);
        auto triggers = road.dispatched<ReviewTrigger::ProcessTrigger>();
        ASSERT_EQ(triggers.size(), 1u) << c.what;
        EXPECT_EQ(triggers[0]->trigger, TriggerType::soft);
        EXPECT_FALSE(triggers[0]->delay);
        // Advancing by zero seconds runs work that is due right now. The trigger has no delay, so
        // this is enough for the soft count to reach 1.
        road.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(0));
        EXPECT_EQ(road.reviewState().softTriggerCount, 1) << c.what;

        Road failing;
        // Makes the hide of this route fail. The action then reports false and must not pass on a
        // trigger, since the screen is still there.
        failing.failingHide = c.route;
        auto dispatched = failing.store->dispatch(c.close);
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !dispatched.isPending(); }));
        EXPECT_FALSE(*dispatched.result()) << c.what;
        EXPECT_TRUE(failing.dispatched<ReviewTrigger::ProcessTrigger>().empty()) << c.what;
    }
}

// Three actions give two navigations, because without a daily class in the state the last one
// shows nothing.
TEST(DetailScreens, OpeningAsNavigationValues) {
    Road road;
    const auto& pose = sampleContent().poses.begin()->second;
    road.run(PosesLogic::GoToDetailView(pose, PosesLogic::PoseTriggerScreen::zaveClass));
    road.run(ClassDetailsLogic::GoToFreeClassCreator());
    road.run(ClassDetailsLogic::GoToDailyClass());  // no daily class: nothing
    auto nav = road.navigations();
    ASSERT_EQ(nav.size(), 2u);
    EXPECT_EQ(nav[0].id, "poseDetail");
    EXPECT_TRUE(nav[0].animated);
    auto detail = std::any_cast<PosesLogic::PoseDetailContext>(nav[0].context);
    EXPECT_EQ(detail.pose->id, pose.id);
    EXPECT_EQ(detail.triggerScreen, PosesLogic::PoseTriggerScreen::zaveClass);
    EXPECT_FALSE(detail.isFullScreen);
    EXPECT_EQ(nav[1].id, "freeClassPicker");
    EXPECT_FALSE(nav[1].animated);
    EXPECT_FALSE(nav[1].context.has_value());
}

// Compares complete texts, including the emoji and the line break inside the titles, so a missing
// table entry or a changed translation shows up here.
TEST(FeedbackTexts, ThroughTheLocalizedTable) {
    EXPECT_EQ(Models::title(Models::ClassFeedback::easy), "👎\nToo easy");
    EXPECT_EQ(Models::description(Models::ClassFeedback::ok), "This is what I was looking for!");
    EXPECT_EQ(Models::title(Models::ClassFeedback::finishLater), "🙌\nI'll finish it later");
    EXPECT_EQ(Models::description(Models::ClassFeedback::hard), "This class was too intense.");
}
