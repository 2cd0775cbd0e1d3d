// The lock screen follows the class screen: stopped at launch, paused or
// playing while the screen is shown, cleared when it has gone; the remote
// commands play and pause the class only when both sides agree.
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Tests/Player/PlayerTestSupport.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/Player/BackgroundAudio/ZaveBackgroundAudioManager.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.hpp"
#include "Platform/Vornic/Store.hpp"

using MediaPlayer::MPNowPlayingInfoCenter;
using MediaPlayer::MPNowPlayingPlaybackState;
using MediaPlayer::MPRemoteCommandCenter;
using Status = MediaPlayer::MPRemoteCommandHandlerStatus;

namespace {

// One manager serves both sides: the store's side effects reach it through
// backgroundAudioManager(), and the fixture sets its callbacks on the same object. With two
// managers the side effects would act on one without callbacks.
struct Dependencies final : Vornic::SideEffectDependencyContainer, BackgroundAudioManagerProvider {
    std::shared_ptr<ZaveBackgroundAudioManager> manager = std::make_shared<ZaveBackgroundAudioManager>();
    const std::shared_ptr<ZaveBackgroundAudioManager>& backgroundAudioManager() const override { return manager; }
};
using Store = Vornic::Store<AppState, Dependencies>;

class LockScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenHarness::useAppBundle();
        // The closure hands out the same shared pointer whenever the store asks, so the manager
        // set up further down is the one the side effects get.
        store = std::make_shared<Store>(std::vector<Vornic::Interceptor>{}, [] { return AppState(); },
                                        [this](Vornic::DispatchFunction, Store::GetState) { return dependencies; });
        // The store may not have its state yet when the constructor returns. The wait comes first
        // because the getAppState callback below dereferences getState().
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return store->hasState(); }));
        // As the app's state observer does.
        removal = store->addListener([this](const Vornic::AnyState& old, const Vornic::AnyState& now) {
            auto before = Vornic::stateAs<AppState>(old);
            auto after = Vornic::stateAs<AppState>(now);
            // Both states decide whether the change matters, but the action is made from the old
            // one alone and may still be absent, in which case nothing is counted or dispatched.
            if (before && after && BackgroundAudioLogic::UpdatePlaybackState::isRelevantChange(*before, *after))
                if (auto action = BackgroundAudioLogic::UpdatePlaybackState::make(old)) {
                    ++updates;
                    // The listener cannot wait for its own dispatch, so it keeps the handle here
                    // and run() waits for it and checks its result.
                    pending.push_back(store->dispatch(*action));
                }
        });
        auto& manager = *dependencies->manager;
        // This callback drops the handle that dispatch returns, so what a remote command sets off
        // never lands in pending; press() has to give it time in another way.
        manager.anyDispatch = ZaveBackgroundAudioManager::AnyDispatch(
            [this](Vornic::DispatchablePtr action) { store->dispatch(std::move(action)); });
        manager.getAppState = ZaveBackgroundAudioManager::GetAppState([this] { return *store->getState(); });
        manager.setupNowPlayingInfo();
    }
    void TearDown() override {
        // The listener and the manager's callbacks capture this fixture, and the command center is
        // shared by the tests. Handlers left behind would point at a dead fixture and spoil the
        // next test's target counts.
        removal();
        dependencies->manager->removeRemoteCommandTargets();
    }
    // Waits for the action, drains so that the listener can queue its updates, then waits for
    // those too, so a test may read the lock screen right after. A failed ASSERT here leaves only
    // run(), not the calling test.
    template <class A> void run(A action) {
        auto done = store->dispatch(std::move(action));
        ASSERT_TRUE(PlayerTests::waitFor([&] { return !done.isPending(); }));
        PlayerTests::drainBriefly();
        for (auto& update : pending) {
            ASSERT_TRUE(PlayerTests::waitFor([&] { return !update.isPending(); }));
            auto result = update.result();
            ASSERT_TRUE(result && *result) << (result && !*result ? result->error().localizedDescription() : "");
        }
        pending.clear();
    }
    // Expects exactly one handler to answer, so it does not suit a command with a second target.
    // Without an answer it returns noSuchContent, which matches neither status the tests compare
    // with.
    Status press(MediaPlayer::MPRemoteCommand& command) {
        auto answers = command.press();
        run(LiveLogic::SetVoiceOverEnabled(true));  // lets the dispatches of the handler finish
        EXPECT_TRUE(answers && answers->size() == 1) << command.name();
        const auto answer = answers && !answers->empty() ? answers->front() : Status::noSuchContent;
        PlayerTests::drainBriefly();
        return answer;
    }
    const AppState& state() { return *store->getState(); }
    MPNowPlayingInfoCenter& center() { return MPNowPlayingInfoCenter::defaultCenter(); }
    MPRemoteCommandCenter& commands() { return MPRemoteCommandCenter::shared(); }

    std::shared_ptr<Dependencies> dependencies = std::make_shared<Dependencies>();
    std::shared_ptr<Store> store;
    Vornic::ListenerRemoval removal;
    // Counts the update actions made, not the state changes seen, so a change that is not relevant
    // leaves it as it was.
    int updates = 0;
    std::vector<Vornic::Dispatched<void>> pending;
};

} // namespace

TEST_F(LockScreen, FollowsTheClassScreenFromLaunchToItsEnd) {
    EXPECT_EQ(center().playbackState(), MPNowPlayingPlaybackState::stopped);
    auto info = center().nowPlayingInfo();
    ASSERT_TRUE(info && info->count(MediaPlayer::MPMediaItemPropertyArtwork));
    auto artwork = std::any_cast<std::shared_ptr<MediaPlayer::MPMediaItemArtwork>>(info->at(MediaPlayer::MPMediaItemPropertyArtwork));
    // One request is smaller than the picture and one is larger and not square; both get the same
    // 600 by 600 image, so the asked size is ignored.
    for (UIKit::CGSize asked : {UIKit::CGSize{64, 64}, UIKit::CGSize{1200, 900}})
        EXPECT_EQ(artwork->imageWithSize(asked)->size(), (UIKit::CGSize{600, 600}));
    EXPECT_EQ(commands().playCommand().targetCount(), 0u) << "no handler before the class screen";

    run(LiveLogic::SetLiveViewVisibility(true));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(center().playbackState(), MPNowPlayingPlaybackState::paused);
    EXPECT_EQ(commands().playCommand().targetCount(), 1u);
    EXPECT_EQ(commands().pauseCommand().targetCount(), 1u);

    EXPECT_EQ(press(commands().pauseCommand()), Status::commandFailed) << "already paused";
    EXPECT_EQ(press(commands().playCommand()), Status::success);
    EXPECT_TRUE(state().uiState.live.videoIsPlaying);
    EXPECT_EQ(center().playbackState(), MPNowPlayingPlaybackState::playing);
    EXPECT_EQ(press(commands().playCommand()), Status::commandFailed) << "already playing";
    EXPECT_EQ(press(commands().pauseCommand()), Status::success);
    EXPECT_FALSE(state().uiState.live.videoIsPlaying);

    // The remote pause just before left the video stopped, so it is started again through the
    // store; hiding the screen must find it playing.
    run(LiveLogic::PlayVideo());
    run(LiveLogic::SetLiveViewVisibility(false));
    EXPECT_EQ(center().playbackState(), MPNowPlayingPlaybackState::playing) << "hidden but still playing";
    EXPECT_TRUE(center().nowPlayingInfo());
    EXPECT_EQ(commands().pauseCommand().targetCount(), 1u);

    run(LiveLogic::PauseVideo());
    EXPECT_FALSE(center().nowPlayingInfo()) << "cleared once neither shown nor playing";
    EXPECT_FALSE(commands().playCommand().isEnabled());
    EXPECT_FALSE(commands().pauseCommand().isEnabled());
    EXPECT_EQ(commands().playCommand().targetCount(), 0u);
    EXPECT_EQ(commands().pauseCommand().targetCount(), 0u);

    const int before = updates;
    run(LiveLogic::SetControlsStatus(true));
    EXPECT_EQ(updates, before) << "other changes publish nothing";
}

TEST_F(LockScreen, WithdrawingLeavesOtherHandlersOfTheCommandsAlone) {
    // Added before the manager's own handler, so the counts read 2 while the screen is shown (this
    // one and the manager's) and 1 after. No video played here, so hiding alone is enough to
    // withdraw.
    auto other = commands().playCommand().addTarget([](const MediaPlayer::MPRemoteCommandEvent&) { return Status::success; });
    run(LiveLogic::SetLiveViewVisibility(true));
    EXPECT_EQ(commands().playCommand().targetCount(), 2u);
    run(LiveLogic::SetLiveViewVisibility(false));
    EXPECT_EQ(commands().playCommand().targetCount(), 1u);
    // TearDown only has the manager remove its own targets. This one would stay in the shared
    // command center and be counted by later tests.
    commands().playCommand().removeTarget(other);
}
