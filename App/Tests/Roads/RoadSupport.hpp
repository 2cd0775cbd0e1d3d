#pragma once

// The whole app as bin/Zave launches it, played through the driver against the
// local services over loopback HTTPS. The framework starts once per process,
// so each road runs in a child process of its test binary (a DISABLED_ test
// started by a parent test through TestSupport::runChildTest or spawnChild).
#include "App/Application/AppDelegate.hpp"
#include "App/State/AppState.hpp"
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Tools/LocalServices/LocalServices.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/SilentHost.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

namespace Roads {

// The variable that gives a child its phone's data folder (ZAVE_HOME), so
// that a second launch finds what the first one kept.
inline constexpr const char* homeVariable = "ZAVE_ROAD_CHILD_HOME";

// Starts the child test `test` with its phone's data in `home`, without waiting.
pid_t spawnChild(const std::string& test, const std::filesystem::path& home);
// Runs the child test `test` with its phone's data in `home` and waits: its exit status.
int runChild(const std::string& test, const std::filesystem::path& home);
// Starts `first` with its phone's data in `home`, kills it with SIGKILL as soon
// as it has written "ready" into `home` (within `seconds`), then runs `second`
// on the same data: the exit status of `second`, or -1 when `first` never got
// ready or was not the one killed.
int killWhenReadyThenRun(const std::string& first, const std::string& second, const std::filesystem::path& home,
                         double seconds);

// Saves the key window as "<road>/<NN>-<step>.png" under the road pictures
// folder (numbered in the order the road saves them) and rewrites the
// folder's index.html, a page with every road's pictures.
void savePicture(UIKit::Driver& driver, const std::string& road, const std::string& step);
// The same for a picture taken elsewhere (PNG bytes), such as a browser's.
void savePNG(const std::vector<std::uint8_t>& png, const std::string& road, const std::string& step);
std::filesystem::path picturesFolder();

struct LaunchedApp {
    // Where the content's media point when the road does not serve them: a
    // loopback port that refuses at once, so that no road waits on a name
    // lookup of the sample media host.
    std::unique_ptr<TestSupport::SilentHost> refusingMedia = std::make_unique<TestSupport::SilentHost>();
    std::unique_ptr<LocalServices::Services> services;
    std::unique_ptr<UIKit::Runner> runner;
    std::unique_ptr<UIKit::Driver> driver;
    std::shared_ptr<AppDelegate> delegate;
    std::vector<std::string> trace;

    // Starts the local services (with `options`, a signing key added) and
    // points the app's settings at them; the phone's data lies in the folder
    // homeVariable names, if set. Notifications are allowed. Deployments that
    // keep the sample media host have their media at refusingMedia instead.
    explicit LaunchedApp(LocalServices::Options options = {});
    ~LaunchedApp();
    LaunchedApp(const LaunchedApp&) = delete;
    LaunchedApp& operator=(const LaunchedApp&) = delete;

    // Launches the app on a phone under manual time.
    void launch();
    // Settles the phone (the services answer on their own threads) until
    // `done`, for at most `seconds` of real time; the clock stands still.
    bool until(const std::function<bool()>& done, double seconds = 60);
    // The route id of the window's root screen, and of the screen on top of
    // everything (the root when nothing is presented).
    std::string root() const;
    std::string top() const;
    std::shared_ptr<const AppState> state() const;
    template <class VC>
    std::shared_ptr<VC> rootAs() const {
        auto window = runner->keyWindow();
        return std::dynamic_pointer_cast<VC>(window ? window->rootViewController() : nullptr);
    }
    // The tab bar shows the real home, poses and profile screens; a legal
    // update presented over it (a new user's privacy notice) is dismissed.
    void expectRealTabs();
    // Marks the onboarding passed with a started course, a level and
    // reminders, and reloads the app, as the onboarding screens leave it.
    void finishOnboarding();
    // Gives the user the name "Mara" and the second coach, as the onboarding
    // chat does; the coach's messages and chats need both.
    void nameAndCoach();
    // From a launch that reached the onboarding: finishes it, waits for the
    // real tabs and for the migrations to be done.
    void onboardToTabs();
    // Opens the staff menu with a two-finger long press over whatever is in
    // front, and waits until it is presented.
    void openStaffMenu();
    // Drags the staff menu's list up until `text` is on screen.
    bool scrollStaffMenuTo(const std::string& text);
    // Saves the screen as a picture of `road` (see savePicture).
    void picture(const std::string& road, const std::string& step) { savePicture(*driver, road, step); }
    // Settles the phone with its manual clock moved on by `step` seconds each
    // round, so that animations (a presentation, a dismissal) and timers end,
    // until `done`: at most `clockSeconds` of manual time, then in real time
    // only for what the services and other threads still send (see
    // TestSupport::advanceUntil).
    bool untilAdvancing(const std::function<bool()>& done, double step = 0.1, double clockSeconds = 60);
    // Moves the clock on by `seconds` in steps of `step`, settling the phone
    // after each and letting the work of other threads under way finish first.
    void advance(double seconds, double step = 0.1);
    // The screen on top of everything (the root when nothing is presented), as `VC`.
    template <class VC>
    std::shared_ptr<VC> topAs() const {
        auto window = runner->keyWindow();
        auto controller = window ? window->rootViewController() : nullptr;
        while (controller && controller->presentedViewController()) controller = controller->presentedViewController();
        return std::dynamic_pointer_cast<VC>(controller);
    }
};

// The route id of the front-most screen as the navigation sees it: through
// the selected tab and what any screen on the way presents (a tab's screen
// presents over the tab bar without the tab bar presenting it).
std::string frontRoute(const LaunchedApp& app);

} // namespace Roads

namespace Ostrel {
class ImageLoader;
}
namespace AVFoundation {
class AVPlayerLayer;
}

namespace Roads {

// The views of the key window that show a picture from an address (the
// content service's previews and covers), leaving out those under a hidden or
// transparent view.
std::vector<std::shared_ptr<Ostrel::ImageLoader>> remotePictureViews(const LaunchedApp& app);
// Settles the phone until none of those pictures is still on its way (they
// come over the network in real time, whatever the phone's clock does), for
// at most `seconds`: whether they all came or failed.
bool remotePicturesSettled(LaunchedApp& app, double seconds = 10);

// The player layers of the key window's views that show (views and their
// sublayers, leaving out those under a hidden or transparent view).
std::vector<std::shared_ptr<AVFoundation::AVPlayerLayer>> playerLayers(const LaunchedApp& app);
// Settles the phone until every player layer shows the picture due at its
// player's time (the pictures are decoded on worker threads in real time),
// for at most `seconds`.
bool playerPicturesSettled(LaunchedApp& app, double seconds = 20);
// The pixels a player layer draws now; empty while it draws none.
std::vector<std::uint32_t> playerPixels(const AVFoundation::AVPlayerLayer& layer);
// The pixels of the first player layer on screen that draws a picture; empty when none does.
std::vector<std::uint32_t> shownVideo(const LaunchedApp& app);

} // namespace Roads
