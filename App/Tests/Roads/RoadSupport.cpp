/*
 * Drives the app from a test: starts local services, points the process's settings at them,
 * launches the app and plays it through a driver until an awaited state appears. A test builds a
 * LaunchedApp, calls launch(), then uses the waiting helpers; these need the runner and delegate
 * that launch() creates. Two kinds of waiting share the work: one leaves the phone's clock still,
 * the other moves it on so that animations and timers end. Outside the app object, helpers run
 * tests in child processes with a given data folder, save numbered screenshots under a lock shared
 * between processes, and look through the key window for pictures and video.
 */
#include "App/Tests/Roads/RoadSupport.hpp"

#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/Shell/LoadingLogic.hpp"
#include "App/UI/Home/HomeVC.hpp"
#include "App/UI/Poses/PosesList/PosesListVC.hpp"
#include "App/UI/Profile/ProfileScreen/ProfileVC.hpp"
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"
#include "Mivell/Sources/Components/SecretMenu/Screens/SecretMenuQuillfernerViewController.hpp"
#include "Ostrel/Sources/Components/ImageLoader.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Dispatch/ThreadPool.hpp"
#include "Platform/Foundation/Coding/PropertyList.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Tools/TestSupport/ChildTest.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Roads {

namespace {

// What the onboarding screens leave behind: a passed onboarding with a
// started course of `focus`, a level and reminders.
struct FinishOnboarding final : Vornic::StateUpdater<AppState> {
    // Takes the focus by value and moves it in, so the updater owns its id and can be dispatched
    // after the caller's copy has gone.
    FinishOnboarding(Models::ContentID focus, Models::ClassDuration duration) : focus(std::move(focus)), duration(duration) {}
    Models::ContentID focus;
    Models::ClassDuration duration;
    void updateState(AppState& state) const override {
        auto& user = state.userData;
        user.onboarding.passed = true;
        user.userLevel = 2.5;
        user.reminderPreferences.remindersEnabled = true;
        user.reminderPreferences.reminderHours = 7;
        user.reminderPreferences.reminderMinutes = 30;
        auto& courses = user.courses.mutate();
        // The current course's id and the key of the started course below are the same focus, so a
        // lookup by the current id finds the entry. Assigning through the key replaces a course
        // already started for that focus instead of adding a second one.
        courses.currentCourseFocusId = focus;
        Models::CourseData::StartedCourse started;
        started.focusId = focus;
        started.classDuration = duration;
        started.progress = 3;
        courses.startedCourses.wrappedValue[started.focusId] = started;
    }
};

// Gives an empty string both for a null controller, since dynamic_cast of null yields null, and
// for a screen that is not Routable. Callers can therefore pass a missing window's null straight
// in, and frontRoute uses the empty result to skip such screens.
std::string routeIdOf(const std::shared_ptr<UIKit::UIViewController>& controller) {
    auto* routable = dynamic_cast<Sardel::Routable*>(controller.get());
    return routable ? routable->routeId() : "";
}

} // namespace

// The folder travels as an environment entry, for example "ZAVE_ROAD_CHILD_HOME=/tmp/a"; the
// LaunchedApp constructor in the child reads it back and makes it the app's home.
pid_t spawnChild(const std::string& test, const fs::path& home) {
    return TestSupport::spawnChildTest(test, {std::string(homeVariable) + "=" + home.string()});
}

int runChild(const std::string& test, const fs::path& home) {
    return TestSupport::runChildTest(test, {std::string(homeVariable) + "=" + home.string()});
}

// The kill and the wait happen whether or not the child got ready, so a slow child is neither left
// running nor left unreaped. A child that exited by itself stays waitable until waitpid, so its
// pid can't have passed to another process; it then fails the WIFSIGNALED check and the result is
// -1.
int killWhenReadyThenRun(const std::string& first, const std::string& second, const fs::path& home, double seconds) {
    fs::create_directories(home);
    const pid_t pid = spawnChild(first, home);
    // Zero or a negative pid must not reach kill: 0 would signal this process's own group and -1
    // every process it may signal.
    if (pid <= 0) return -1;
    const bool ready = TestSupport::eventually([&] { return fs::exists(home / "ready"); }, seconds);
    ::kill(pid, SIGKILL);
    int status = 0;
    const bool killed = ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(ready) << first << " did not get ready";
    EXPECT_TRUE(killed) << first << " ended before it was killed";
    return ready && killed ? runChild(second, home) : -1;
}

fs::path picturesFolder() { return ZAVE_ROAD_PICTURES_DIR; }

void savePicture(UIKit::Driver& driver, const std::string& road, const std::string& step) {
    savePNG(driver.screenshotPNG(), road, step);
}

// The order matters: the options are completed before they are moved into the services, and the
// services must run before their settings can be asked for. All of it comes before launch(), so
// the app starts with the final environment and main bundle.
LaunchedApp::LaunchedApp(LocalServices::Options options) {
    setenv("ZAVE_NOTIFICATION_AUTHORIZATION", "authorized", 1);
    if (const char* home = std::getenv(homeVariable)) {
        setenv("ZAVE_HOME", home, 1);
        // Comes after ZAVE_HOME is set, so that defaults opened from here on belong to the child's
        // folder and not to the one used before.
        Foundation::UserDefaults::resetShared();
    }
    // A key given by the road is kept; only an empty one is filled in.
    if (options.kestrinKey.empty()) options.kestrinKey = "road-tests-signing-key";
    // Only a deployment whose media address equals the sample default is redirected; one with an
    // address of its own keeps it.
    if (!options.serveMedia && refusingMedia->valid())
        for (auto& deployment : options.deployments)
            if (deployment.content.mediaBaseURL == SampleContent::Options{}.mediaBaseURL)
                deployment.content.mediaBaseURL = refusingMedia->origin();
    services = LocalServices::Services::start(std::move(options));
    services->trustInThisProcess();
    auto info = Foundation::Bundle::atPath(ZAVE_APP_BUNDLE_DIR)->infoDictionary().value_or(Foundation::PropertyListDictionary{});
    auto overlay = Foundation::PropertyListJSON::decode(services->infoJSON());
    // The services' values win over the bundle's: insert_or_assign overwrites a key that exists,
    // where insert would leave the old value.
    for (auto& [key, value] : *overlay) info.insert_or_assign(key, value);
    Foundation::Bundle::setMain(Foundation::Bundle::withInfoDictionary(ZAVE_APP_BUNDLE_DIR, std::move(info)));
    // The in-house tracking sends to the staging address from a build made
    // outside the store, as these are, and to the production one otherwise.
    setenv("TAVLO_PRODUCTION_ENDPOINT", services->trackingEventsURL().c_str(), 1);
    setenv("TAVLO_STAGING_ENDPOINT", services->trackingEventsURL().c_str(), 1);
}

// Work of the pool that waits for the main queue (a screen shown from a side
// effect, say) finishes while the app is still alive, rather than holding the
// end of the process until the test binary's exit wait gives up.
LaunchedApp::~LaunchedApp() {
    // Without launch() there is no runner, and until() would use a null pointer. This wait runs
    // before the members are destroyed, which then go in reverse order of declaration: delegate,
    // driver, runner, and the services after them.
    if (runner) until([] { return Dispatch::ThreadPool::shared().isIdle(); }, 5);
}

// The trace callback is set before the runner launches, so steps reported during the launch are
// recorded. It captures this object, which therefore must not move. A failed assertion here
// returns only from launch(), not from the calling test.
void LaunchedApp::launch() {
    runner = std::make_unique<UIKit::Runner>();
    driver = std::make_unique<UIKit::Driver>(*runner);
    delegate = std::make_shared<AppDelegate>();
    delegate->appLaunchTrace = [this](std::string_view step) { trace.emplace_back(step); };
    ASSERT_TRUE(runner->launch(delegate));
}

// Settles before each check, so `done` sees the effects of work already delivered. Anything that
// needs the phone's clock to move, such as an animation, won't end here; use untilAdvancing for
// that.
bool LaunchedApp::until(const std::function<bool()>& done, double seconds) {
    return TestSupport::eventually(
        [&] {
            runner->settle();
            return done();
        },
        seconds);
}

std::string LaunchedApp::root() const {
    auto window = runner->keyWindow();
    return routeIdOf(window ? window->rootViewController() : nullptr);
}

// Follows only the chain of presentations that starts at the root, so a screen presented from
// inside a tab can be missed where frontRoute finds it.
std::string LaunchedApp::top() const {
    auto window = runner->keyWindow();
    auto controller = window ? window->rootViewController() : nullptr;
    while (controller && controller->presentedViewController()) controller = controller->presentedViewController();
    return routeIdOf(controller);
}

// Needs launch() first, as the delegate doesn't exist before it.
std::shared_ptr<const AppState> LaunchedApp::state() const { return delegate->store->getState(); }

void LaunchedApp::expectRealTabs() {
    auto bar = rootAs<MainTabbar>();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<HomeVC>(bar->homeViewController()), nullptr);
    EXPECT_EQ(bar->selectedViewController(), bar->homeViewController());
    EXPECT_NE(std::dynamic_pointer_cast<PosesListVC>(bar->posesViewController()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ProfileVC>(bar->profileViewController()), nullptr);
    if (auto shown = bar->presentedViewController()) {
        const auto& presented = *shown;
        // A presented screen without a route id is reported by its class name, so the failure
        // message still tells what was in the way.
        const std::string id = routeIdOf(shown).empty() ? typeid(presented).name() : routeIdOf(shown);
        EXPECT_EQ(id, "legalUpdate") << "presented: " << id;
        // Dismissed without animation and settled at once, because a screen left over the tab bar
        // would take the tap on the poses tab below.
        bar->dismiss(false, nullptr);
        runner->settle();
    }
    ASSERT_TRUE(until([&] { return driver->findByIdentifier("home.list") != nullptr; })) << "the home list is on screen";
    ASSERT_TRUE(driver->tap("tab.poses"));
    runner->settle();
    EXPECT_EQ(bar->selectedViewController(), bar->posesViewController());
    EXPECT_TRUE(until([&] { return driver->findByIdentifier("poses.list") != nullptr; })) << "the poses list is on screen";
}

// Each stage waits for the one before it. An assertion that fails inside finishOnboarding()
// returns only from there; the wait for the tab bar then fails here and stops the sequence.
void LaunchedApp::onboardToTabs() {
    ASSERT_TRUE(untilAdvancing([&] { return root() == "onboarding"; })) << root();
    finishOnboarding();
    ASSERT_TRUE(untilAdvancing([&] { return root() == "mainTabbar"; })) << root();
    // A new user's privacy notice comes over the tab bar once the backend has
    // sent it: the tabs are tried after it, or it would take their taps.
    ASSERT_TRUE(untilAdvancing([&] { return frontRoute(*this) == "legalUpdate"; })) << frontRoute(*this);
    expectRealTabs();
    ASSERT_TRUE(untilAdvancing([&] { return state()->migrationState == AppState::MigrationState::done; }));
}

void LaunchedApp::openStaffMenu() {
    const auto screen = UIKit::UIScreen::main().bounds();
    driver->longPress({screen.width() / 2, screen.height() / 2}, 1.2, 2);
    // The menu exists before its presentation has ended, so the wait also asks that it is no
    // longer being presented. The clock has to advance for that animation to finish.
    ASSERT_TRUE(untilAdvancing([&] {
        auto stack = topAs<Mivell::SecretMenuNavigationViewController>();
        return stack && !stack->isBeingPresented();
    })) << "the staff menu is open";
}

// Looks before each drag, so text already on screen costs none. A drag starts at three quarters of
// the height and goes 300 up: on a screen 800 high, from 600 to 300. After 30 drags without a
// match the last lookup gives false.
bool LaunchedApp::scrollStaffMenuTo(const std::string& text) {
    const auto screen = UIKit::UIScreen::main().bounds();
    for (int step = 0; step < 30 && !driver->findByText(text); ++step) {
        driver->pan({screen.width() / 2, screen.height() * 0.75}, {0, -300}, 600);
        driver->advance(0.5);
    }
    return driver->findByText(text) != nullptr;
}

void LaunchedApp::finishOnboarding() {
    // A course of the content served: the first focus, in the content's
    // order, with a class plan of the course's length (30 min unless the
    // content has none of that length).
    const auto& content = [this]() -> const AppResourceContainer& { return state()->mivell.remoteContents().resources; };
    EXPECT_TRUE(until([&] { return !content().sortedFocuses.empty() && !content().skeletons.empty(); }))
        << "no course in the content";
    std::optional<std::pair<Models::ContentID, Models::ClassDuration>> course;
    // The duration is the outer loop, so it outweighs the order of the focuses: if the first focus
    // has only a 15 minute plan and the third has a 30 minute one, the third is chosen.
    for (const auto duration : {Models::ClassDuration::m30, Models::ClassDuration::m15, Models::ClassDuration::m60}) {
        for (const auto& focus : content().sortedFocuses) {
            const bool planned = std::any_of(content().skeletons.begin(), content().skeletons.end(), [&](const auto& entry) {
                return entry.second.appDefined.focus == focus.id && entry.second.appDefined.duration == duration;
            });
            if (planned) {
                course = std::pair{focus.id, duration};
                break;
            }
        }
        if (course) break;
    }
    ASSERT_TRUE(course) << "no focus of the content has a class plan";
    // The onboarding is marked passed before the reload is dispatched, so that loading starts from
    // the finished state.
    delegate->store->dispatch(FinishOnboarding(course->first, course->second));
    delegate->store->dispatch(LoadingLogic::LoadApp());
}

void LaunchedApp::nameAndCoach() {
    delegate->store->dispatch(ProfileLogic::ChangeUserName("Mara"));
    delegate->store->dispatch(OnboardingLogic::SelectCoach(Models::Coach::secondCoach, Models::CoachChangeScreen::onboarding));
    EXPECT_TRUE(until([&] {
        const auto& onboarding = state()->userData.onboarding;
        return onboarding.name == std::optional<std::string>("Mara") && onboarding.chosenCoach == Models::Coach::secondCoach;
    })) << "the name and coach were not taken";
}

// The road's folder is made first, since the lock file lies in its parent and can't be created
// without it. The lock covers the clearing, the numbering and the writing.
void savePNG(const std::vector<std::uint8_t>& png, const std::string& road, const std::string& step) {
    const fs::path folder = picturesFolder();
    fs::create_directories(folder / road);
    const int lock = ::open((folder / ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0) << "cannot open the pictures' lock in " << folder;
    // Road tests run in parallel processes: one writer of the folder at a time.
    ::flock(lock, LOCK_EX);
    // A road run again replaces its pictures: a step's number is its place in
    // this run, counted from the pictures this process has saved.
    static std::map<std::string, int> taken;
    // The count is read before it is raised: the first picture of a road sees 0, clears the old
    // files and becomes "01", the second sees 1, clears nothing and becomes "02".
    if (taken[road]++ == 0) {
        for (const auto& file : fs::directory_iterator(folder / road)) fs::remove(file.path());
        // The test that took them, for scripts/road-pictures-page to find its
        // result: a child process's pictures belong to the test that ran it.
        std::string test;
        // The parent's name comes first because in a child the current test is the child's own,
        // not the one that reports the result.
        if (const char* parent = std::getenv(TestSupport::kParentTestVariable)) test = parent;
        else if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
            test = std::string(info->test_suite_name()) + "." + info->name();
        if (!test.empty()) std::ofstream(folder / road / ".test", std::ios::trunc) << test << '\n';
    }
    char number[8];
    std::snprintf(number, sizeof number, "%02d", taken[road]);
    {
        // The inner block closes the stream, and so flushes the file, before the lock is released
        // to another process.
        std::ofstream out(folder / road / (std::string(number) + "-" + step + ".png"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        EXPECT_TRUE(out.good()) << "the picture " << road << "/" << step << " was not written";
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    EXPECT_FALSE(png.empty()) << "no picture of " << road << "/" << step;
}

std::string frontRoute(const LaunchedApp& app) {
    auto window = app.runner->keyWindow();
    const auto onScreen = Sardel::controllersOnScreen(window ? window->rootViewController() : nullptr);
    // The list is read from its end, the front-most screen, passing over those without a route id:
    // ids "mainTabbar", "home", "" give "home".
    for (auto it = onScreen.rbegin(); it != onScreen.rend(); ++it)
        if (const auto id = routeIdOf(*it); !id.empty()) return id;
    return "";
}

bool LaunchedApp::untilAdvancing(const std::function<bool()>& done, double step, double clockSeconds) {
    return TestSupport::advanceUntil(
        done, [&](double seconds) { runner->advance(seconds); }, [&] { runner->settle(); },
        {.step = step, .clockSeconds = clockSeconds});
}

void LaunchedApp::advance(double seconds, double step) {
    // The target is fixed once from the clock's present value, so rounding in single steps doesn't
    // add up. With seconds 0.25 and step 0.1 the moves are 0.1, 0.1 and 0.05.
    const double target = Dispatch::MainClock::seconds() + seconds;
    // Each step moves the clock by at most what is left, so that it ends on the target.
    TestSupport::advanceUntil(
        [&] { return Dispatch::MainClock::seconds() >= target - 1e-6; },
        [&](double) { runner->advance(std::min(step, target - Dispatch::MainClock::seconds())); },
        [&] { runner->settle(); }, {.step = step, .clockSeconds = seconds + step});
}

namespace {
// A hidden or fully transparent view ends the descent, as its subviews don't show either. A null
// view is accepted, so a missing key window gives an empty list.
void collectRemotePictures(const std::shared_ptr<UIKit::UIView>& view,
                           std::vector<std::shared_ptr<Ostrel::ImageLoader>>& found) {
    if (!view || view->isHidden() || view->alpha() <= 0) return;
    if (auto loader = std::dynamic_pointer_cast<Ostrel::ImageLoader>(view); loader && loader->remoteURL())
        found.push_back(loader);
    for (const auto& child : view->subviews()) collectRemotePictures(child, found);
}
} // namespace

std::vector<std::shared_ptr<Ostrel::ImageLoader>> remotePictureViews(const LaunchedApp& app) {
    std::vector<std::shared_ptr<Ostrel::ImageLoader>> found;
    collectRemotePictures(app.runner->keyWindow(), found);
    return found;
}

// The views are collected again on each round, as settling may add or remove some. With no such
// picture on screen it is true at once, so wait for the screen itself first.
bool remotePicturesSettled(LaunchedApp& app, double seconds) {
    return app.until(
        [&] {
            for (const auto& view : remotePictureViews(app))
                if (view->state() == Ostrel::ImageLoader::State::loading ||
                    view->state() == Ostrel::ImageLoader::State::filtering)
                    return false;
            return true;
        },
        seconds);
}

namespace {
void collectPlayerLayers(const std::shared_ptr<UIKit::CALayer>& layer,
                         std::vector<std::shared_ptr<AVFoundation::AVPlayerLayer>>& found) {
    if (!layer || layer->isHidden || layer->opacity <= 0) return;
    if (auto player = std::dynamic_pointer_cast<AVFoundation::AVPlayerLayer>(layer)) found.push_back(player);
    for (const auto& sub : layer->sublayers()) collectPlayerLayers(sub, found);
}
void collectPlayerViews(const std::shared_ptr<UIKit::UIView>& view,
                        std::vector<std::shared_ptr<AVFoundation::AVPlayerLayer>>& found) {
    if (!view || view->isHidden() || view->alpha() <= 0) return;
    // The layer is held by a shared pointer during the walk; the cast only fits it to the
    // collector's parameter, and the collector just reads it.
    auto own = view->layer().shared_from_this();
    collectPlayerLayers(std::const_pointer_cast<UIKit::CALayer>(own), found);
    for (const auto& child : view->subviews()) collectPlayerViews(child, found);
}
} // namespace

std::vector<std::shared_ptr<AVFoundation::AVPlayerLayer>> playerLayers(const LaunchedApp& app) {
    std::vector<std::shared_ptr<AVFoundation::AVPlayerLayer>> found;
    collectPlayerViews(app.runner->keyWindow(), found);
    return found;
}

// True at once when no player layer shows, so it doesn't prove that a video is on screen;
// shownVideo tells that.
bool playerPicturesSettled(LaunchedApp& app, double seconds) {
    return app.until(
        [&] {
            for (const auto& layer : playerLayers(app))
                if (!layer->isPictureCurrent()) return false;
            return true;
        },
        seconds);
}

// Returns a copy, so the pixels stay as they were when the layer moves on to its next picture and
// two moments can be compared.
std::vector<std::uint32_t> playerPixels(const AVFoundation::AVPlayerLayer& layer) {
    auto picture = layer.picture();
    return picture && picture->pixels ? *picture->pixels : std::vector<std::uint32_t>();
}

std::vector<std::uint32_t> shownVideo(const LaunchedApp& app) {
    for (const auto& layer : playerLayers(app))
        if (auto pixels = playerPixels(*layer); !pixels.empty()) return pixels;
    return {};
}

} // namespace Roads
