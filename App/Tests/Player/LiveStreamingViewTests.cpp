// The class video on scripted clips: the queue, its failures and retries,
// the time reports, seeks, the end of the class and leaving it.
#include "App/Tests/Player/PlayerTestSupport.hpp"

#include "Platform/Sardel/ModellableView.hpp"

#include <algorithm>

using namespace PlayerTests;
using Player::LiveStreamingView;
using Player::LiveStreamingVM;
using AVFoundation::CMTime;

namespace {

// Drives one view with `model` and collects what it reports in `recorder`. The model is kept
// between calls, so a test changes one field and sets the whole model again, as a state update
// would.
class LiveStreaming : public PlayerFixture {
protected:
    // The recorder is attached before the first model, because loading starts with that model and
    // its reports would otherwise be missed. Playing is switched on only after the clips have
    // settled, so the first second played counts from class time 0.
    std::shared_ptr<LiveStreamingView> start(std::vector<Player::SequenceResource> sequences, bool playing = false) {
        view = Sardel::makeView<LiveStreamingView>();
        view->setFrame({0, 0, 844, 390});
        recorder.attach(*view);
        model.sequences = std::move(sequences);
        view->setModel(model);
        settle();
        if (playing) setPlaying(true);
        return view;
    }
    void setPlaying(bool playing) {
        model.videoIsPlaying = playing;
        view->setModel(model);
    }
    // Reports may arrive on another queue, hence the lock. Only `true` entries are counted, as
    // they mark the start of a seek.
    int seekStarts() {
        std::lock_guard lock(recorder.mutex);
        return static_cast<int>(std::count(recorder.seeking.begin(), recorder.seeking.end(), true));
    }
    std::vector<LiveStreamingView::Item> queue() const { return view->playQueue->items(); }
    // The clips are named clip0, clip1 and so on and have equal lengths, so with the default 10 s
    // the class time is index × 10 plus the time in the clip.
    std::vector<Player::SequenceResource> clips(int count, double seconds = 10) {
        std::vector<Player::SequenceResource> list;
        for (int i = 0; i < count; ++i) list.push_back(sequence("clip" + std::to_string(i), seconds));
        return list;
    }

    Recorder recorder;
    LiveStreamingVM model;
    std::shared_ptr<LiveStreamingView> view;
};

} // namespace

TEST_F(LiveStreaming, ARepeatedSequenceGetsItsOwnItemAndTheDurationIsTheSum) {
    auto a = sequence("a", 10), b = sequence("b", 25.5);
    start({a, b, a});
    // A player item can stand in a queue only once, so the repeated sequence needs a second item
    // for the same address. The single duration report is 10 + 25.5 + 10 = 45.5.
    auto items = view->playerItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_NE(items[0], items[2]) << "each occurrence has its own item";
    EXPECT_EQ(items[0]->asset()->url(), items[2]->asset()->url());
    EXPECT_EQ(queue(), items);
    EXPECT_EQ(recorder.durations, std::vector<double>{45.5});
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_FALSE(recorder.errors[0]) << "a whole load reports no error";
    EXPECT_TRUE(view->hasTimeObserver());
    EXPECT_EQ(view->playQueue->rate(), 0) << "the first model does not start the player";
}

TEST_F(LiveStreaming, AFailingAssetReportsItsErrorAndTheListIsLoadedAgainAfterFiveSeconds) {
    auto a = sequence("a", 10), b = sequence("b", 10);
    // Only the second clip fails, yet the first is not queued either: the list is taken whole or
    // not at all, so the class cannot start and then stop at a gap.
    AVFoundation::AVEngineDriver::failAsset(b.appDefined.playlistURL, Foundation::Error("NSURLErrorDomain", -1009, "offline"));
    start({a, b});
    ASSERT_EQ(recorder.errorCount(), 1u);
    ASSERT_TRUE(recorder.errors[0]);
    EXPECT_EQ(recorder.errors[0]->domain(), "NSURLErrorDomain");
    EXPECT_TRUE(queue().empty()) << "nothing is queued while the list fails";

    AVFoundation::AVEngineDriver::reset();  // the network is back
    // 4.9 s and 0.2 s lie around the 5 s delay: no new report at 4.9, and a second, empty one at
    // 5.1 once the whole list has loaded.
    runner.advance(4.9);
    settle();
    EXPECT_EQ(recorder.errorCount(), 1u) << "no attempt before the delay";
    runner.advance(0.2);
    settle();
    ASSERT_EQ(recorder.errorCount(), 2u);
    EXPECT_FALSE(recorder.errors[1]);
    EXPECT_EQ(queue().size(), 2u);
    EXPECT_EQ(recorder.durations, std::vector<double>{20});

    setPlaying(true);
    play(recorder, 2);
    // A tick holds the time in the clip, the clip's index and the time in the class.
    EXPECT_EQ(recorder.lastTick(), (Recorder::Tick{2, 0, 2}));
}

TEST_F(LiveStreaming, RetriesStopOnceTheClassIsLeftOrTheViewIsGone) {
    auto a = sequence("a", 10);
    AVFoundation::AVEngineDriver::failAsset(a.appDefined.playlistURL, Foundation::Error("NSURLErrorDomain", -1001, "timed out"));
    start({a});
    // The attempts follow one another at 5 s intervals, so the clock at 5.1 s and 10.1 s has seen
    // one and then two retries, besides the first load.
    runner.advance(5.1);
    settle();
    EXPECT_EQ(recorder.errorCount(), 2u) << "one attempt per delay";
    runner.advance(5);
    settle();
    EXPECT_EQ(recorder.errorCount(), 3u);

    model.shouldLeaveClass = true;
    view->setModel(model);
    runner.advance(30);
    settle();
    EXPECT_EQ(recorder.errorCount(), 3u) << "a left class loads nothing more";

    // A view released while its load fails hears nothing more either.
    Recorder other;
    auto second = Sardel::makeView<LiveStreamingView>();
    other.attach(*second);
    LiveStreamingVM failing;
    failing.sequences = {a};
    second->setModel(failing);
    settle();
    ASSERT_EQ(other.errorCount(), 1u);
    // A retry is pending when the last reference goes. It must neither keep the view alive nor
    // report through it, so the count stays at 1 over the next 30 s.
    second.reset();
    runner.advance(30);
    settle();
    EXPECT_EQ(other.errorCount(), 1u);
}

TEST_F(LiveStreaming, TicksGiveClipTimeIndexAndClassTime) {
    start(clips(3, 10), true);
    play(recorder, 3);
    {
        std::lock_guard lock(recorder.mutex);
        EXPECT_EQ(recorder.ticks, (std::vector<Recorder::Tick>{{1, 0, 1}, {2, 0, 2}, {3, 0, 3}}));
    }
    // 3 + 9 = 12 s: the first clip took 10 of them, so the class is 2 s into clip 1. Of the 30 s
    // in all, 18 remain.
    play(recorder, 9);
    EXPECT_EQ(recorder.lastTick(), (Recorder::Tick{2, 1, 12})) << "the class time counts the clips before";
    EXPECT_DOUBLE_EQ(view->currentClassTime(), 12);
    auto [url, remaining] = view->remainingClassTime();
    EXPECT_EQ(url, clipURL("clip1"));
    EXPECT_DOUBLE_EQ(remaining, 18);

    setPlaying(false);
    const auto count = recorder.tickCount();
    runner.advance(3);
    settle();
    EXPECT_EQ(recorder.tickCount(), count) << "a paused class does not move";
}

TEST_F(LiveStreaming, SeeksForwardDropClipsAndSeeksBackReloadThem) {
    start(clips(8, 10), true);
    // 25 s lead to clip 2 at 5 s. Clips 0 and 1 have already left the queue, but playerItems()
    // still lists all eight.
    play(recorder, 25);
    auto before = view->playerItems();
    ASSERT_EQ(view->playQueue->currentItem(), before[2]);

    // Clip 5 at 3 s is 5 × 10 + 3 = 53 s of class time. Clips 2 to 4 are dropped, which leaves 5,
    // 6 and 7.
    view->seek(CMTime::seconds(3), 5);
    settle();
    EXPECT_EQ(queue(), std::vector<LiveStreamingView::Item>(before.begin() + 5, before.end()))
        << "clips 2 to 4 leave the queue";
    EXPECT_DOUBLE_EQ(view->currentClassTime(), 53);
    EXPECT_EQ(seekStarts(), 1) << "a seek reports its start";

    // Going back to clip 2 needs new items for 2 to 5, the clips that were dropped or already
    // begun. Clips 6 and 7 were still waiting and keep theirs, but they have to come after the new
    // ones again. The class time is 2 × 10 + 4 = 24.
    view->seek(CMTime::seconds(4), 2);
    settle();
    auto after = view->playerItems();
    for (int i : {2, 3, 4, 5}) EXPECT_NE(after[i], before[i]) << "clip " << i << " is loaded again";
    for (int i : {0, 1, 6, 7}) EXPECT_EQ(after[i], before[i]) << "clip " << i << " keeps its item";
    EXPECT_EQ(queue(), std::vector<LiveStreamingView::Item>(after.begin() + 2, after.end()));
    EXPECT_DOUBLE_EQ(view->currentClassTime(), 24);
    EXPECT_EQ(after[6]->currentTime(), CMTime::zero()) << "later clips start over";

    view->seek(CMTime::seconds(7), 2);
    settle();
    EXPECT_DOUBLE_EQ(view->currentClassTime(), 27) << "a seek inside the clip";
    EXPECT_EQ(view->playerItems(), after) << "reloads nothing";
}

TEST_F(LiveStreaming, ANewListReplacesTheQueuedClipsAndTheClassGoesOnWhereItWas) {
    start(clips(3, 10), true);
    play(recorder, 12);
    const auto old = view->playerItems();

    // The content behind the class changed while it plays: new clips of other lengths.
    model.sequences = {sequence("new0", 10), sequence("new1", 20), sequence("new2", 5)};
    // Taken before the new model is set, so the search below looks only at later ticks and cannot
    // find the one that was reported at 12 s before the change.
    const auto reported = recorder.tickCount();
    view->setModel(model);
    settle();
    // The place the class goes on from is reported on the time observer's own
    // queue; it must be in before the clock moves, or it stands in for a tick.
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard lock(recorder.mutex);
        return std::find(recorder.ticks.begin() + reported, recorder.ticks.end(), Recorder::Tick{2, 1, 12}) !=
               recorder.ticks.end();
    })) << "the restored place is reported";
    const auto items = view->playerItems();
    ASSERT_EQ(items.size(), 3u) << "the old clips are gone";
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->asset()->url(), clipURL("new" + std::to_string(i)));
    // The class goes on in clip 1 at 2 s, so new0 is loaded but not queued, and only the two
    // queued clips are observed. The new length is 10 + 20 + 5 = 35.
    EXPECT_EQ(queue(), std::vector<LiveStreamingView::Item>(items.begin() + 1, items.end()));
    EXPECT_EQ(recorder.durations, (std::vector<double>{30, 35}));
    EXPECT_DOUBLE_EQ(view->totalVideoDuration().seconds(), 35);
    EXPECT_DOUBLE_EQ(view->currentClassTime(), 12) << "the same clip and time as before";
    EXPECT_EQ(view->playbackObserver->observedCount(), 2u) << "no old clip is observed";
    for (const auto& item : old) EXPECT_FALSE(view->playbackObserver->isObserving(*item));

    play(recorder, 2);
    EXPECT_EQ(recorder.lastTick(), (Recorder::Tick{4, 1, 14}));
}

TEST_F(LiveStreaming, SeeksOutsideTheClipsAreIgnored) {
    start(clips(3, 10), true);
    // The class is in clip 1 at 2 s, so a seek that was wrongly accepted would change the queue or
    // the class time.
    play(recorder, 12);
    const auto items = view->playerItems();
    struct Case { double time; std::int64_t index; const char* what; };
    // A valid time runs from 0 up to, but not including, the clip's length: 10 in a 10 s clip is
    // already outside. Ignoring means no seek report, the same queue and the same time.
    for (auto c : std::initializer_list<Case>{{1, -1, "negative index"}, {1, 3, "index past the last clip"},
                                              {10, 2, "time at the clip's end"}, {11, 0, "time past the clip's end"}}) {
        view->seek(CMTime::seconds(c.time), c.index);
        settle();
        EXPECT_EQ(seekStarts(), 0) << c.what;
        EXPECT_EQ(queue(), std::vector<LiveStreamingView::Item>(items.begin() + 1, items.end())) << c.what;
        EXPECT_DOUBLE_EQ(view->currentClassTime(), 12) << c.what;
    }
}

TEST_F(LiveStreaming, TheEndOfTheLastClipIsReportedOnce) {
    start(clips(2, 2), true);
    // Two clips of 2 s make 4 s. At 3 s only the first has ended, at 5 s the last one has too, and
    // another 5 s must not bring a second report.
    runner.advance(3);
    settle();
    EXPECT_EQ(recorder.ends, 0) << "the end of a clip that is not the last";
    runner.advance(2);
    settle();
    EXPECT_EQ(recorder.ends, 1);
    runner.advance(5);
    settle();
    EXPECT_EQ(recorder.ends, 1);
}

TEST_F(LiveStreaming, LeavingRemovesEveryObserverOnceAndSilencesThePlayer) {
    start(clips(3, 5), true);
    play(recorder, 2);
    EXPECT_EQ(view->playbackObserver->observedCount(), 3u);
    model.shouldLeaveClass = true;
    view->setModel(model);
    // Setting the same leaving model twice matters because later state updates may repeat it, and
    // an observer must not be removed a second time.
    view->setModel(model);  // still leaving: nothing more to remove
    EXPECT_EQ(view->playbackObserver->observedCount(), 0u);
    EXPECT_FALSE(view->hasTimeObserver());
    const auto ticks = recorder.tickCount();
    // The three clips last 15 s in all, so 20 s would bring both ticks and an end report if the
    // player were still heard.
    runner.advance(20);
    settle();
    EXPECT_EQ(recorder.tickCount(), ticks);
    EXPECT_EQ(recorder.ends, 0) << "the end of a left class is not heard";
}

TEST_F(LiveStreaming, MutingFollowsTheVoiceAndRestoringNeedsBothValues) {
    start(clips(3, 10));
    model.voiceOverEnabled = false;
    view->setModel(model);
    EXPECT_TRUE(view->playQueue->isMuted());

    struct Case { std::optional<std::int64_t> index; std::optional<double> time; double classTime; };
    // A place kept at a clip's very end, or past it once clips came back
    // shorter, goes on in the clips that follow.
    for (auto c : std::initializer_list<Case>{
             {1, 4.5, 14.5}, {1, 10, 20}, {0, 25, 25}, {1, std::nullopt, 0}, {std::nullopt, 4.5, 0}}) {
        // Each case gets its own view and recorder, because a place is restored while the first
        // list loads and an earlier case must not leave its position behind. In the failure
        // message -1 stands for an absent value.
        Recorder other;
        auto restored = Sardel::makeView<LiveStreamingView>();
        other.attach(*restored);
        LiveStreamingVM resume;
        resume.sequences = clips(3, 10);
        resume.sequenceIndexToRestore = c.index;
        resume.timeInSequenceToRestore = c.time;
        restored->setModel(resume);
        settle();
        EXPECT_DOUBLE_EQ(restored->currentClassTime(), c.classTime)
            << "clip " << c.index.value_or(-1) << " at " << c.time.value_or(-1);
    }
}
