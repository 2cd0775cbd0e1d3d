// The class screen's small views: time texts, the seek bar, the intro, the
// ambient sound chooser and the view model.
#include "App/Tests/Player/PlayerTestSupport.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/Player/Live/LiveOverlays.hpp"
#include "App/UI/Player/Live/LiveVM.hpp"
#include "App/UI/Player/Live/LiveView.hpp"
#include "App/UI/Player/Live/LiveViewIntroVideo.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include <unistd.h>

using namespace Player;

// Fractions are cut, not rounded: 75.9 gives 01:15. Hours appear from 3600 on and are not padded.
// The huge 1e300 is held at the largest 64-bit signed integer, 9223372036854775807 seconds, which
// is 2562047788015215 hours and 1807 seconds, hence 30:07.
TEST(LiveTimeFormat, MinutesSecondsAndHoursWithOddTimesClamped) {
    struct Case { double seconds; const char* text; };
    for (auto [seconds, text] : std::initializer_list<Case>{
             {0, "00:00"}, {75.9, "01:15"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {36000, "10:00:00"},
             {-5, "00:00"}, {std::nan(""), "00:00"}, {std::numeric_limits<double>::infinity(), "00:00"},
             {-std::numeric_limits<double>::infinity(), "00:00"}, {1e300, "2562047788015215:30:07"}})
        EXPECT_EQ(formattedTime(seconds), text) << seconds;
}

TEST(LiveProgressIndicator, ShowsTheRemainingTimeOrTheDraggedTime) {
    auto indicator = Sardel::makeView<LiveProgressIndicator>();
    indicator->setFrame({0, 0, 400, 50});
    struct Case { LiveProgressIndicatorVM model; const char* remaining; const char* current; double bubble; };
    // Each model holds the dragging flag, the current time and the length. The remaining time is
    // length minus current, so 900 - 120 = 780 shows as -13:00. A current time past the end, 950
    // of 900, stops the remainder at zero but still reads 15:50 itself.
    for (const auto& c : std::initializer_list<Case>{{{false, 0, 900}, "-15:00", "00:00", 0},
                                                     {{false, 0, 0}, "-00:00", "00:00", 0},
                                                     {{false, 0, 3600}, "-1:00:00", "00:00", 0},
                                                     {{true, 120, 900}, "-13:00", "02:00", 1},
                                                     {{false, 950, 900}, "-00:00", "15:50", 0}}) {
        // The same indicator takes the cases in turn, so the last one also proves that the bubble
        // goes away again after a drag.
        indicator->setModel(c.model);
        EXPECT_EQ(indicator->missingTimeLabel->text(), c.remaining);
        EXPECT_EQ(indicator->currentTimeLabel->text(), c.current);
        EXPECT_EQ(indicator->timeLabelContainer->alpha(), c.bubble);
        // The remaining time and the bubble trade places: their alphas add up to 1, so they are
        // not both fully visible at once.
        EXPECT_EQ(indicator->missingTimeLabel->alpha(), 1 - c.bubble);
    }
}

TEST(SeekBar, FractionsOfTapsAndDragsStayOnTheBar) {
    UIKit::Runner runner;
    auto window = std::make_shared<UIKit::UIWindow>(UIKit::CGRect(0, 0, 390, 844));
    window->setRootViewController(std::make_shared<UIKit::UIViewController>());
    window->makeKeyAndVisible();
    auto bar = Sardel::makeView<SeekBar>();
    // The bar spans x 40 to 340 and y 100 to 150 in the window. The driver takes window points,
    // while fraction() and the handle use the bar's own, 40 less.
    bar->setFrame({40, 100, 300, 50});
    window->rootViewController()->view()->addSubview(bar);
    // 30 of 120 is a quarter, and a quarter of 300 points puts the handle at 75.
    bar->setModel(SeekBarVM{30, 120});
    runner.settle();
    EXPECT_DOUBLE_EQ(bar->barHandle->center().x, 75) << "a quarter of the bar";

    std::vector<std::optional<double>> finished;
    std::vector<double> changed;
    bar->didFinishChangingValue = [&](std::optional<double> value) { finished.push_back(value); };
    bar->didChangeValue = [&](double value) { changed.push_back(value); };
    UIKit::Driver driver(runner);
    // Window x 190 is 150 on the bar, and 150 / 300 = 0.5. It must arrive through
    // didFinishChangingValue alone.
    driver.tap(UIKit::CGPoint{190, 125});
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_DOUBLE_EQ(*finished.back(), 0.5);
    EXPECT_TRUE(changed.empty()) << "a tap is a whole seek";
    struct Case { double x; double fraction; };
    // Points off either end are clamped: 330 / 300 would be 1.1 and becomes 1. NaN gives 0 instead
    // of passing on into a seek.
    for (auto [x, fraction] : std::initializer_list<Case>{{-20, 0}, {0, 0}, {150, 0.5}, {330, 1}, {std::nan(""), 0}})
        EXPECT_DOUBLE_EQ(bar->fraction(x), fraction) << x;

    // A drag near the handle keeps the finger's offset from where the pan
    // began (after 10 points of movement); a far one follows the finger.
    driver.pan({40 + 75 + 20, 125}, {60, 0}, 600);
    ASSERT_FALSE(changed.empty());
    // The finger lands at 95 on the bar and the pan begins at 105, which is 30 past the handle at
    // 75. It lifts at 155, and 155 - 30 = 125, about 0.417. The tap before did not move this
    // starting point, as the model still says a quarter.
    EXPECT_NEAR(changed.back(), (75 + 50) / 300.0, 0.02);
    EXPECT_NEAR(*finished.back(), (75 + 50) / 300.0, 0.02);
    // The offset belongs to one drag. Kept any longer, it would shift the next drag, which starts
    // far away and must not use it.
    EXPECT_FALSE(bar->dragDelta);
    driver.pan({40 + 250, 125}, {-20, 0}, 600);
    // From 250 the finger moves back 20 and lifts at 230. With no offset taken off, the result is
    // 230 / 300, about 0.767.
    EXPECT_NEAR(*finished.back(), 230 / 300.0, 0.02);

    // A length of zero is what the bar gets before the video's length is known, so 10 / 0 must
    // come out as an empty bar, not as infinity.
    bar->setModel(SeekBarVM{10, 0});
    runner.settle();
    EXPECT_DOUBLE_EQ(bar->progressPercentage(), 0) << "no length divides nothing";
    EXPECT_DOUBLE_EQ(bar->progressBar->frame().size.width, 0);
}

TEST(LiveViewIntroVideo, DismissesOnceWhetherTappedOrEndedAndFadesTheSoundOnce) {
    UIKit::Runner runner;
    ScreenHarness::useAppBundle();
    // Ties playback to the runner's clock, so that advance() also moves the video and the sound.
    // The setting is static and outlives the test, which is why the last line turns it off.
    AVFoundation::AVEngineDriver::followMainClock(true);
    auto intro = Sardel::makeView<LiveViewIntroVideo>();
    ASSERT_TRUE(intro->player->currentItem()) << "the bundle's intro video";
    ASSERT_TRUE(intro->introSoundPlayer) << "the bundle's intro sound";
    EXPECT_FLOAT_EQ(intro->introSoundPlayer->volume(), 0.13f);
    int dismissals = 0;
    intro->dismissVideo = [&] { ++dismissals; };
    intro->didTapOnVideo();
    EXPECT_EQ(dismissals, 1);
    // Posts by hand the notification a player sends at the end of its item, with that item as the
    // object, to act out an end that comes after the tap.
    Foundation::NotificationCenter::defaultCenter().post(AVFoundation::AVPlayerItemDidPlayToEndTimeNotification,
                                                         intro->player->currentItem());
    EXPECT_EQ(dismissals, 1) << "a tapped intro does not report its end";

    // The fade starts on the change from true to false, so the first model is needed to have
    // something to change from. One second is enough for the sound to reach zero.
    intro->setModel(LiveViewIntroVideoVM{true});
    intro->setModel(LiveViewIntroVideoVM{false});
    runner.advance(1);
    EXPECT_FLOAT_EQ(intro->introSoundPlayer->volume(), 0);
    // A volume set by hand acts as a marker: a second false is no change, so it must leave 0.5
    // alone.
    intro->introSoundPlayer->setVolume(0.5f);
    intro->setModel(LiveViewIntroVideoVM{false});
    EXPECT_FLOAT_EQ(intro->introSoundPlayer->volume(), 0.5f) << "hidden twice fades once";

    // Left alone, the bundle's intro ends by itself at the length its file
    // gives and asks once to go; its last frame stays.
    auto ended = Sardel::makeView<LiveViewIntroVideo>();
    int endDismissals = 0;
    // A new view is needed because the first has already used up its one dismissal.
    ended->dismissVideo = [&] { ++endDismissals; };
    runner.settle();
    const auto length = ended->player->currentItem()->duration();
    ASSERT_TRUE(length.isValid()) << "the intro's file tells its length";
    EXPECT_GT(length.seconds(), 0.5);
    EXPECT_LT(length.seconds(), 10) << "a short intro";
    // Stops 0.2 seconds short of the end; the next 0.4 seconds carry it 0.2 past. The margins keep
    // the checks off the exact moment of the end.
    runner.advance(length.seconds() - 0.2);
    EXPECT_EQ(endDismissals, 0) << "still playing";
    runner.advance(0.4);
    EXPECT_EQ(endDismissals, 1);
    EXPECT_EQ(ended->player->rate(), 0) << "paused at its end";
    // The time equal to the length shows that the player was neither rewound nor cleared when it
    // stopped.
    EXPECT_EQ(ended->player->currentTime(), length) << "the last frame stays";
    runner.advance(5);
    EXPECT_EQ(endDismissals, 1);
    AVFoundation::AVEngineDriver::followMainClock(false);
}

// An intro that cannot play does not keep the user waiting: it asks to go
// as soon as that is known, once, and a tap before then is the only ask.
TEST(LiveViewIntroVideo, AnIntroThatCannotPlayAsksToGoAtOnce) {
    UIKit::Runner runner;
    AVFoundation::AVEngineDriver::followMainClock(true);
    // The process id keeps test runs that share the temporary folder from deleting each other's
    // files.
    const auto folder = std::filesystem::temp_directory_path() / ("zave-intro-" + std::to_string(::getpid()));
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make; // the intro file of the bundle
    };
    // Three ways to be unplayable: no file at all, a file whose asset is made to report an error,
    // and a file that gives no length. The last two hold the same text and differ only in the
    // forced failure.
    const std::vector<Case> cases = {
        {"missing", [](const std::filesystem::path&) {}},
        {"failing",
         [](const std::filesystem::path& file) {
             std::ofstream(file) << "not a movie";
             AVFoundation::AVEngineDriver::failAsset(Foundation::URL::fileURLWithPath(file.string()),
                                                     Foundation::Error("AVFoundationErrorDomain", -11828, "unreadable"));
         }},
        {"without a length", [](const std::filesystem::path& file) { std::ofstream(file) << "not a movie"; }},
    };
    for (const auto& c : cases) {
        for (bool tapFirst : {false, true}) {
            // Starts each pass from an empty folder, so that no intro file is left over from the
            // pass before.
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            c.make(folder / "classIntro.mov");
            // The main bundle has to be switched before the view is made, because the view already
            // has its player when makeView returns.
            Foundation::Bundle::setMain(Foundation::Bundle::atPath(folder));
            auto intro = Sardel::makeView<LiveViewIntroVideo>();
            int dismissals = 0;
            intro->dismissVideo = [&] { ++dismissals; };
            // The tap comes before the runner has settled, while the failure is not yet known. The
            // tap is then the one dismissal, and the failure found later must not add another.
            if (tapFirst) intro->didTapOnVideo();
            runner.settle();
            EXPECT_EQ(dismissals, 1) << c.name << (tapFirst ? ", tapped" : "");
            // Ten more seconds would bring out a second request, for instance from a late end of
            // the video.
            runner.advance(10);
            EXPECT_EQ(dismissals, 1) << c.name << (tapFirst ? ", tapped" : "");
            AVFoundation::AVEngineDriver::reset();
        }
    }
    std::filesystem::remove_all(folder);
    // The main bundle still points at the folder just removed, so the app's own is put back for
    // the tests that follow.
    ScreenHarness::useAppBundle();
    AVFoundation::AVEngineDriver::followMainClock(false);
}

namespace {

AmbientSoundResource sound(const std::string& id, const std::string& name) {
    return {Models::ContentID(id), "en", std::nullopt, std::nullopt,
            Models::AmbientSound{name, *Foundation::URL::string("https://media.test/" + id + ".mp3"),
                                 *Foundation::URL::string("file:///nonexistent/" + id + ".png"),
                                 *Foundation::URL::string("file:///nonexistent/" + id + "-on.png")}};
}

} // namespace

// The ambient sound button dims while pressed and reports a tap on release,
// as long as the finger stayed within 36 points of it.
TEST(AmbientSoundButton, DimsWhilePressedAndATouchThatStraysFarIsNoTap) {
    UIKit::Runner runner;
    ScreenHarness::useAppBundle();
    auto window = std::make_shared<UIKit::UIWindow>(UIKit::CGRect(0, 0, 390, 844));
    window->setRootViewController(std::make_shared<UIKit::UIViewController>());
    window->makeKeyAndVisible();
    auto button = Sardel::makeView<AmbientSoundButton>();
    button->setFrame({40, 400, 160, 44}); // right edge at x 200, bottom at y 444
    window->rootViewController()->view()->addSubview(button);
    button->setModel(AmbientSoundButtonVM{"No Ambient", std::nullopt});
    runner.settle();
    int taps = 0;
    button->userDidTapAmbientSoundButton = [&] { ++taps; };

    struct Case {
        const char* what;
        UIKit::CGPoint movedTo; // where the finger goes once the press has begun, and lifts
        int taps;
    };
    // The button covers x 40 to 200 and y 400 to 444. So x 230 is 30 points out, y 479 is 35 and y
    // 360 is 40, which puts the cases on both sides of the limit of 36.
    for (const auto& c : std::initializer_list<Case>{{"lifted on the button", {120, 422}, 1},
                                                     {"lifted 30 points to the right", {230, 422}, 1},
                                                     {"lifted 35 points below", {120, 479}, 1},
                                                     {"lifted 40 points to the right", {240, 422}, 0},
                                                     {"lifted 40 points above", {120, 360}, 0}}) {
        taps = 0;
        runner.touchesBegan({{1, {120, 422}}});
        // Gives the press time to begin, so that the move which follows counts as straying from a
        // pressed button.
        runner.advance(0.05);
        EXPECT_DOUBLE_EQ(button->container->alpha(), 0.6) << c.what << ": dimmed while pressed";
        EXPECT_DOUBLE_EQ(button->alpha(), 1) << c.what << ": only the content dims";
        runner.touchesMoved({{1, c.movedTo}});
        runner.advance(0.05);
        // The expected taps also tell the expected dimming: beyond reach the content brightens at
        // once, before the finger lifts.
        EXPECT_DOUBLE_EQ(button->container->alpha(), c.taps ? 0.6 : 1) << c.what;
        runner.touchesEnded({{1, c.movedTo}});
        runner.settle();
        EXPECT_DOUBLE_EQ(button->container->alpha(), 1) << c.what;
        EXPECT_EQ(taps, c.taps) << c.what;
    }

    // A finger that strays and comes back within reach still taps nothing.
    taps = 0;
    runner.touchesBegan({{1, {120, 422}}});
    runner.advance(0.05);
    // x 300 is 100 points past the right edge. Leaving ends the press for good: back on the button
    // the content stays bright, and only a new touch can start another.
    runner.touchesMoved({{1, {300, 422}}});
    runner.touchesMoved({{1, {120, 422}}});
    runner.advance(0.05);
    EXPECT_DOUBLE_EQ(button->container->alpha(), 1);
    runner.touchesEnded({{1, {120, 422}}});
    runner.settle();
    EXPECT_EQ(taps, 0);
}

TEST(LiveAmbientSoundPopup, RowsSelectionSpinnersAndReloads) {
    UIKit::Runner runner;
    ScreenHarness::useAppBundle();
    auto popup = Sardel::makeView<LiveAmbientSoundPopup>();
    popup->setFrame({0, 0, 243, 200});
    // With no sounds and no chosen id the list still holds its fixed first row, and a missing
    // choice is what selects it.
    popup->setModel(LiveAmbientSoundPopupVM{std::nullopt, {}, {}});
    ASSERT_EQ(popup->collectionView()->numberOfItems(0), 1) << "only \"No Ambient\" without sounds";
    EXPECT_EQ(popup->rowModel(0).title, "No Ambient");
    EXPECT_TRUE(popup->rowModel(0).isSelected);

    // Rain is chosen but only the sea has a local file, so the selected row and the downloaded row
    // differ and neither can stand in for the other.
    LiveAmbientSoundPopupVM model{Models::ContentID("rain"), {sound("rain", "Rain"), sound("sea", "Sea")},
                                  {{Models::ContentID("sea"), "file:///tmp/sea.mp3"}}};
    popup->setModel(model);
    // Cells exist only after a layout; without it cellForItem below would have no cell to give.
    popup->layoutIfNeeded();
    EXPECT_EQ(popup->collectionView()->numberOfItems(0), 3);
    struct Row { long row; const char* title; bool selected; bool downloaded; };
    // Row 0 is the fixed one, so a sound sits one row after its place in the model. "No Ambient"
    // counts as downloaded because it needs no file, and so it can always be chosen.
    for (auto r : std::initializer_list<Row>{{0, "No Ambient", false, true}, {1, "Rain", true, false}, {2, "Sea", false, true}}) {
        auto row = popup->rowModel(r.row);
        EXPECT_EQ(row.title, r.title);
        EXPECT_EQ(row.isSelected, r.selected) << r.title;
        EXPECT_EQ(row.audioDownloaded, r.downloaded) << r.title;
    }
    auto rain = std::dynamic_pointer_cast<LiveAmbientSoundCell>(popup->collectionView()->cellForItem({0, 1}));
    ASSERT_TRUE(rain);
    EXPECT_FALSE(rain->activityIndicator->isHidden()) << "a sound still downloading spins";
    EXPECT_TRUE(rain->activityIndicator->isAnimating());
    EXPECT_FALSE(rain->isUserInteractionEnabled());

    std::vector<std::optional<Models::ContentID>> chosen;
    popup->didSelectAmbientSoundWithId = [&](std::optional<Models::ContentID> id) { chosen.push_back(id); };
    auto& list = *popup->collectionView();
    EXPECT_FALSE(popup->shouldSelectItemAt(list, {0, 1})) << "not downloaded: not selectable";
    // The delegate methods are called directly. Choosing the same row twice reports twice, so
    // whoever listens must cope with repeats, and row 0 reports an empty id.
    popup->didSelectItemAt(list, {0, 2});
    popup->didSelectItemAt(list, {0, 2});
    popup->didSelectItemAt(list, {0, 0});
    EXPECT_EQ(chosen, (std::vector<std::optional<Models::ContentID>>{Models::ContentID("sea"), Models::ContentID("sea"),
                                                                     std::nullopt}));

    const int reloads = popup->reloadCount();
    auto other = model;
    other.ambientSounds = {sound("wind", "Wind"), sound("fire", "Fire")};
    popup->setModel(other);
    EXPECT_EQ(popup->reloadCount(), reloads) << "the same number of sounds with the same choice and files";
    // A new local path is enough for a reload, even for a sound that is not in the present list:
    // the rain was replaced by wind and fire above.
    other.ambientSoundsAudioLocalPaths[Models::ContentID("rain")] = "file:///tmp/rain.mp3";
    popup->setModel(other);
    EXPECT_EQ(popup->reloadCount(), reloads + 1);
}

TEST(LiveView, TheAmbientSoundFollowsTheChoiceAndNoAmbientReleasesIt) {
    UIKit::Runner runner;
    ScreenHarness::useAppBundle();
    const auto file = std::filesystem::temp_directory_path() / "zave-player-rain.mp3";
    {
        // The inner block closes the stream, so that the bytes are on disk before the view opens
        // the file.
        std::ofstream out(file, std::ios::binary);
        const char header[] = "ID3\x03\x00\x00\x00\x00\x00\x00";
        // The length is given outright because the array holds zero bytes, at which writing it as
        // a plain string would stop.
        out.write(header, sizeof header);
        out << std::string(256, '\x11');
    }
    auto view = Sardel::makeView<LiveView>();
    view->setFrame({0, 0, 844, 390});
    LiveVM model;
    model.sortedAmbientSounds = {sound("rain", "Rain")};
    // The choice is spread over the id, the sound and its local address. LiveVM::make derives the
    // last two from the state; here they are filled in by hand and must agree.
    model.selectedAmbientSoundId = Models::ContentID("rain");
    model.selectedAmbientSound = model.sortedAmbientSounds.front();
    model.selectedAmbientSoundAudioURL = Foundation::URL::fileURLWithPath(file.string());
    view->setModel(model);
    ASSERT_TRUE(view->ambientSoundPlayer) << "a downloaded choice plays at once, during the intro";
    EXPECT_TRUE(view->ambientSoundPlayer->isPlaying());
    EXPECT_FLOAT_EQ(view->ambientSoundPlayer->volume(), 0.13f);
    // A negative loop count makes AVAudioPlayer repeat until it is stopped.
    EXPECT_EQ(view->ambientSoundPlayer->numberOfLoops, -1);
    EXPECT_EQ(view->ambientSoundButton->title->text(), "Rain");

    // The sound stops on the change from playing to paused, not on a video that merely is not
    // playing: the first model never set videoIsPlaying and the sound played. Hence the step
    // through true.
    model.videoIsPlaying = true;
    view->setModel(model);
    model.videoIsPlaying = false;
    view->setModel(model);
    EXPECT_FALSE(view->ambientSoundPlayer->isPlaying()) << "a pause stops it";

    // A weak pointer does not keep the player alive, so its expiry proves that nobody else still
    // holds it, which an empty member alone would not show.
    std::weak_ptr<AVFoundation::AVAudioPlayer> released = view->ambientSoundPlayer;
    model.selectedAmbientSoundId.reset();
    model.selectedAmbientSound.reset();
    model.selectedAmbientSoundAudioURL.reset();
    view->setModel(model);
    EXPECT_FALSE(view->ambientSoundPlayer);
    EXPECT_TRUE(released.expired()) << "\"No Ambient\" releases the sound";
    EXPECT_EQ(view->ambientSoundButton->title->text(), "No Ambient");
    std::filesystem::remove(file);
}

TEST(LiveView, TheRemainingTimeFollowsALengthThatComesWhileTheControlsShow) {
    UIKit::Runner runner;
    ScreenHarness::useAppBundle();
    auto view = Sardel::makeView<LiveView>();
    view->setFrame({0, 0, 844, 390});
    LiveVM model;
    // The controls stay shown in both models, so the only news in the second is the length. An
    // update made just when the controls appear would miss it.
    model.shouldShowControls = true;
    model.videoIsLoading = false;
    model.displayedVideoTime = 10;
    view->setModel(model);
    EXPECT_EQ(view->progressIndicator->missingTimeLabel->text(), "-00:00") << "no length yet";
    // 600 - 10 = 590 seconds, which is 9 minutes 50.
    model.totalVideoDuration = 600;
    view->setModel(model);
    EXPECT_EQ(view->progressIndicator->missingTimeLabel->text(), "-09:50");
    ASSERT_TRUE(view->progressIndicator->model());
    EXPECT_DOUBLE_EQ(view->progressIndicator->model()->totalVideoDuration, 600);
}

TEST(LiveView, ControlsAlphaFollowLoadingPopupsAndDragging) {
    using Reach = AppState::ReachabilityStatus;
    // The last two columns are the expected alphas, and they differ only while dragging, when the
    // buttons stay at 1 and the controls fade to 0.4. Loading hides both, unless it follows a seek
    // and the network is reachable.
    struct Case { const char* what; bool loading, seeking, error, quit, sound, dragging; Reach net; double buttons, controls; };
    for (const auto& c : std::initializer_list<Case>{
             {"playing", false, false, false, false, false, false, Reach::reachableEthernetOrWiFi, 1, 1},
             {"first load", true, false, false, false, false, false, Reach::reachableEthernetOrWiFi, 0, 0},
             {"reload after a seek, online", true, true, false, false, false, false, Reach::reachableCellular, 1, 1},
             {"reload after a seek, offline", true, true, false, false, false, false, Reach::notReachable, 0, 0},
             {"error", false, false, true, false, false, false, Reach::reachableEthernetOrWiFi, 0, 0},
             {"quit popup", false, false, false, true, false, false, Reach::reachableEthernetOrWiFi, 0.4, 0.4},
             {"sound popup", false, false, false, false, true, false, Reach::reachableEthernetOrWiFi, 0.4, 0.4},
             {"dragging", false, false, false, false, false, true, Reach::reachableEthernetOrWiFi, 1, 0.4}}) {
        // A fresh model for each case keeps one case's flags out of the next. Both alphas are
        // computed from the model alone, so no view is needed.
        LiveVM m;
        m.videoIsLoading = c.loading;
        m.videoIsSeeking = c.seeking;
        m.hasError = c.error;
        m.shouldShowQuitClassPopup = c.quit;
        m.shouldShowAmbientSoundPopup = c.sound;
        m.isDraggingSeekbar = c.dragging;
        m.networkStatus = c.net;
        EXPECT_DOUBLE_EQ(LiveView::buttonsAlpha(m), c.buttons) << c.what;
        EXPECT_DOUBLE_EQ(LiveView::controlsAlpha(m), c.controls) << c.what;
    }
}

TEST(LiveVM, BuiltFromTheStateAndTheScreensOwnState) {
    AppState state;
    auto& resources = state.mivell.remoteContents().resources;
    for (const char* id : {"s1", "s2"}) resources.sequences.insert_or_assign(Models::ContentID(id), PlayerTests::sequence(id, 10));
    for (const char* id : {"rain", "sea"}) {
        auto entry = sound(id, id);
        resources.ambientSounds.insert_or_assign(entry.id, entry);
        resources.sortedAmbientSounds.push_back(entry);
    }
    // Local files are looked up by the remote address of the sound, not by its id. Only the sea
    // gets one, which is why a single local path is expected further down.
    state.localFileState.paths["https://media.test/sea.mp3"] = "file:///tmp/sea.mp3";
    LiveLocalState local;
    EXPECT_FALSE(LiveVM::make(&state, local)) << "no class, no model";
    // The class names an id that the resources lack and repeats another, so the result shows that
    // its own order is kept, not the order of the resources.
    local.zaveClass = Models::ZaveClass{"Flow", Models::ClassDuration::m15, 1, "focus", {"s1", "gone", "s2", "s1"},
                                        std::nullopt, std::nullopt, "skeleton"};
    EXPECT_FALSE(LiveVM::make(nullptr, local)) << "no state, no model";

    auto vm = LiveVM::make(&state, local);
    ASSERT_TRUE(vm);
    std::vector<std::string> ids;
    for (const auto& s : vm->sequences) ids.push_back(s.id.rawValue);
    EXPECT_EQ(ids, (std::vector<std::string>{"s1", "s2", "s1"})) << "missing ids dropped, repeats kept";
    EXPECT_EQ(vm->ambientSoundsAudioLocalPaths.size(), 1u);
    EXPECT_EQ(vm->totalVideoDuration, 0) << "no duration computed yet";

    struct Case { const char* selected; bool sound; bool url; };
    // The sea has an entry and a file, the rain an entry but no file, and the wind neither. A
    // chosen id that is unknown leaves both fields empty and still yields a model.
    for (auto c : std::initializer_list<Case>{{"sea", true, true}, {"rain", true, false}, {"wind", false, false}}) {
        state.userData.selectedAmbientSoundId = Models::ContentID(c.selected);
        vm = LiveVM::make(&state, local);
        EXPECT_EQ(vm->selectedAmbientSound.has_value(), c.sound) << c.selected;
        EXPECT_EQ(vm->selectedAmbientSoundAudioURL.has_value(), c.url) << c.selected;
    }

    // The two times differ so that the one displayed tells its source: the sought time while
    // seeking or dragging, otherwise the current one. The handle would else jump back to 40 while
    // the video is still on its way to 70.
    local.currentVideoTime = 40;
    local.soughtVideoTime = 70;
    local.computedClassDuration = AVFoundation::CMTime::seconds(600);
    struct Time { bool seeking, dragging; double shown; };
    for (auto t : std::initializer_list<Time>{{false, false, 40}, {true, false, 70}, {false, true, 70}}) {
        local.videoIsSeeking = t.seeking;
        local.isDraggingSeekbar = t.dragging;
        vm = LiveVM::make(&state, local);
        EXPECT_EQ(vm->displayedVideoTime, t.shown);
        EXPECT_EQ(vm->totalVideoDuration, 600);
    }
}
