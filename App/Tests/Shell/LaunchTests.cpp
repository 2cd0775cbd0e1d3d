// The app launched as bin/Zave launches it, against the local services over
// loopback HTTPS. The framework starts once per process, so every launch runs
// in a child process of this test binary (the DISABLED_ tests below).
#include "App/Application/AppDelegate.hpp"
#include "App/Logic/Shell/LoadingLogic.hpp"
#include "App/UI/Home/HomeVC.hpp"
#include "App/UI/Onboarding/Welcome/OnboardingVC.hpp"
#include "App/UI/Poses/PosesList/PosesListVC.hpp"
#include "App/UI/Profile/ProfileScreen/ProfileVC.hpp"
#include "App/UI/Shell/AppSetup/AppSetupVC.hpp"
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentState.hpp"
#include "Platform/Foundation/Coding/PropertyList.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/UIKit/Driver.hpp"
#include "Platform/UIKit/Runner.hpp"
#include "Platform/UIKit/UIScreen.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "Tools/LocalServices/LocalServices.hpp"
#include "Tools/TestSupport/ChildTest.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Launches the app delegate inside child processes and checks the screens it reaches: the set-up,
// the onboarding and the tab bar, plus the state that a second launch finds. The parent tests
// judge a child by its exit code; the restore test also waits for a marker file, kills the first
// child and starts another on the same home directory. In a child, LaunchedApp prepares the
// environment, the local services and the main bundle when it is constructed, and launch() must
// follow before any other helper is used, since they all go through the runner, driver or delegate
// it creates. After that, until() settles the runner again and again while it waits for a
// condition.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// Passed from the parent to the restore children. LaunchedApp copies it into ZAVE_HOME, and the
// first of the two children also uses it to place its marker file, so both launches share one
// directory.
constexpr const char* homeVariable = "ZAVE_SHELL_CHILD_HOME";

// What the onboarding screens leave behind: a passed onboarding with a
// started course, a level and reminders.
struct FinishOnboarding final : Vornic::StateUpdater<AppState> {
    // The values written here are compared again in DISABLED_Restored after the process has been
    // killed: level 2.5, reminders at 7:30 and progress 3. Changing one here needs the same change
    // there.
    void updateState(AppState& state) const override {
        auto& user = state.userData;
        user.onboarding.passed = true;
        user.userLevel = 2.5;
        user.reminderPreferences.remindersEnabled = true;
        user.reminderPreferences.reminderHours = 7;
        user.reminderPreferences.reminderMinutes = 30;
        auto& courses = user.courses.mutate();
        courses.currentCourseFocusId = Models::ContentID("focus_core_zave");
        Models::CourseData::StartedCourse started;
        started.focusId = "focus_core_zave";
        started.progress = 3;
        // The entry is stored under the same id that currentCourseFocusId holds, so the current
        // course can be found among the started ones.
        courses.startedCourses.wrappedValue[started.focusId] = started;
    }
};

// The app on the played phone, its settings pointing at local services that
// run in this process.
struct LaunchedApp {
    // Members are destroyed in reverse order, so the services, declared first, go last, after this
    // struct has let go of the delegate, the driver and the runner that depend on them.
    std::unique_ptr<LocalServices::Services> services;
    std::unique_ptr<UIKit::Runner> runner;
    std::unique_ptr<UIKit::Driver> driver;
    std::shared_ptr<AppDelegate> delegate;
    std::vector<std::string> trace;

    LaunchedApp() {
        // The person allowed notifications, so the reminders stay on.
        setenv("ZAVE_NOTIFICATION_AUTHORIZATION", "authorized", 1);
        // Set only for the restore test; the other children keep the home they were started with.
        // The reset follows the setenv, so shared defaults created under an earlier home are not
        // carried into this launch.
        if (const char* home = std::getenv(homeVariable)) {
            setenv("ZAVE_HOME", home, 1);
            Foundation::UserDefaults::resetShared();
        }
        LocalServices::Options options;
        options.kestrinKey = "shell-tests-signing-key";
        services = LocalServices::Services::start(options);
        services->trustInThisProcess();
        auto info = Foundation::Bundle::atPath(ZAVE_APP_BUNDLE_DIR)->infoDictionary().value_or(Foundation::PropertyListDictionary{});
        auto overlay = Foundation::PropertyListJSON::decode(services->infoJSON());
        // The bundle's own dictionary is the base, and insert_or_assign lets an entry from the
        // services replace one with the same key. Keys the services do not mention keep the app's
        // values.
        for (auto& [key, value] : *overlay) info.insert_or_assign(key, value);
        // The main bundle has to be replaced before launch(), because the delegate is created
        // there and would otherwise start with settings that do not point at the local services.
        Foundation::Bundle::setMain(Foundation::Bundle::withInfoDictionary(ZAVE_APP_BUNDLE_DIR, std::move(info)));
        setenv("TAVLO_PRODUCTION_ENDPOINT", services->trackingEventsURL().c_str(), 1);
    }

    void launch() {
        runner = std::make_unique<UIKit::Runner>();
        driver = std::make_unique<UIKit::Driver>(*runner);
        delegate = std::make_shared<AppDelegate>();
        // The hook is installed before runner->launch(), or the first steps would be missing from
        // the trace. It captures this, so the LaunchedApp must stay where it is for as long as the
        // delegate may call it.
        delegate->appLaunchTrace = [this](std::string_view step) { trace.emplace_back(step); };
        ASSERT_TRUE(runner->launch(delegate));
    }
    // Runs the phone (the services answer on their own threads) until `done`.
    bool until(const std::function<bool()>& done, double seconds = 30) {
        // Each pass settles the runner first and evaluates the condition afterwards, so the
        // condition sees the screens as they are once pending main-thread work has run.
        return TestSupport::eventually(
            [&] {
                runner->settle();
                return done();
            },
            seconds);
    }
    // Gives an empty string when there is no key window, no root controller or a root without a
    // route. A comparison with a route id then simply fails, which lets until() poll it from the
    // first moment.
    std::string root() const {
        auto window = runner->keyWindow();
        auto controller = window ? window->rootViewController() : nullptr;
        auto* routable = dynamic_cast<Sardel::Routable*>(controller.get());
        return routable ? routable->routeId() : "";
    }
    std::shared_ptr<const AppState> state() const { return delegate->store->getState(); }
    // Null as soon as another controller has become the root, so callers that poll it must test
    // the result on every pass.
    std::shared_ptr<AppSetupVC> appSetup() const {
        auto window = runner->keyWindow();
        return std::dynamic_pointer_cast<AppSetupVC>(window ? window->rootViewController() : nullptr);
    }
    template <class VC>
    std::shared_ptr<VC> rootAs() const {
        auto window = runner->keyWindow();
        return std::dynamic_pointer_cast<VC>(window ? window->rootViewController() : nullptr);
    }
    // The tab bar on screen shows the real profile, home and poses screens;
    // the poses tab shows the poses list. A user who still has to acknowledge
    // the privacy notice sees the legal update over it first.
    void expectRealTabs() {
        auto bar = rootAs<MainTabbar>();
        ASSERT_NE(bar, nullptr);
        EXPECT_NE(std::dynamic_pointer_cast<HomeVC>(bar->homeViewController()), nullptr);
        EXPECT_EQ(bar->selectedViewController(), bar->homeViewController());
        EXPECT_NE(std::dynamic_pointer_cast<PosesListVC>(bar->posesViewController()), nullptr);
        EXPECT_NE(std::dynamic_pointer_cast<ProfileVC>(bar->profileViewController()), nullptr);
        if (auto shown = bar->presentedViewController()) {
            auto* routable = dynamic_cast<Sardel::Routable*>(shown.get());
            const auto& presented = *shown;
            // typeid on a reference to a polymorphic object names its dynamic type, so an
            // unexpected screen without a route still shows up by class in the failure message.
            const std::string id = routable ? routable->routeId() : typeid(presented).name();
            EXPECT_EQ(id, "legalUpdate") << "presented: " << id;
            // The legal update lies over the tab bar, so it is dismissed without animation and
            // settled before the test looks for the lists and taps a tab.
            bar->dismiss(false, nullptr);
            runner->settle();
        }
        ASSERT_TRUE(until([&] { return driver->findByIdentifier("home.list") != nullptr; })) << "the home list is on screen";
        ASSERT_TRUE(driver->tap("tab.poses"));
        runner->settle();
        EXPECT_EQ(bar->selectedViewController(), bar->posesViewController());
        EXPECT_TRUE(until([&] { return driver->findByIdentifier("poses.list") != nullptr; })) << "the poses list is on screen";
    }
    // The state change is dispatched ahead of LoadApp, since the loading step picks the next root
    // and has to find the onboarding already passed. Callers still wait for the root to change.
    void finishOnboarding() {
        delegate->store->dispatch(FinishOnboarding());
        delegate->store->dispatch(LoadingLogic::LoadApp());
    }
};

// Starts a child test without waiting for it.
pid_t spawnChild(const std::string& test, const std::string& home) {
    // The home entry goes in front of the inherited ones, so a search from the start of the
    // environment meets it before any older entry of the same name.
    std::vector<std::string> entries{std::string(homeVariable) + "=" + home};
    for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
    std::vector<char*> envp;
    // The pointers are taken only after entries is complete. Adding a string later could
    // reallocate the vector and leave envp pointing at freed or moved text.
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    // GoogleTest skips tests whose names start with DISABLED_ even when the filter matches, so the
    // second flag is needed for the child to run anything.
    std::string filter = "--gtest_filter=" + test, disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn reports failure through its return value, which becomes -1 here. On success the
    // caller owns the process and has to reap it with waitpid.
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return pid;
}

} // namespace

// --- Parents ------------------------------------------------------------------

TEST(ColdLaunch, ANewUserGoesThroughTheSetUpToTheOnboardingAndThenTheTabBar) {
    EXPECT_EQ(TestSupport::runChildTest("LaunchChild.DISABLED_NewUser", {}), 0);
}

TEST(ColdLaunch, ABackendFailureShowsTheErrorUntilTheBackendRecovers) {
    EXPECT_EQ(TestSupport::runChildTest("LaunchChild.DISABLED_BackendFailure", {}), 0);
}

TEST(Restore, AKilledAppComesBackWithItsStateOnTheTabBar) {
    const fs::path home = TestSupport::sandboxRoot() / "phone";
    fs::create_directories(home);
    const pid_t pid = spawnChild("LaunchChild.DISABLED_OnboardThenWait", home.string());
    ASSERT_GT(pid, 0);
    // The result is kept and asserted only after the kill and the waitpid, so a child that never
    // gets ready is still ended and reaped. The 90 seconds equal the child's three waits of up to
    // 30 seconds each.
    const bool ready = TestSupport::eventually([&] { return fs::exists(home / "ready"); }, 90);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(ready) << "the first launch did not finish the onboarding";
    // SIGKILL cannot be caught, so the child gets no chance to save on the way out. The check also
    // fails if the child ended by itself, for example through a failed assertion, before the
    // signal arrived.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(TestSupport::runChildTest("LaunchChild.DISABLED_Restored", {std::string(homeVariable) + "=" + home.string()}), 0);
}

// --- Children -----------------------------------------------------------------

TEST(LaunchChild, DISABLED_NewUser) {
    LaunchedApp app;
    app.launch();
    // Compared right after launch() with no waiting in between, so all five steps have to run
    // inside the launch call itself.
    EXPECT_EQ(app.trace, (std::vector<std::string>{"setUp", "lightStyle", "generateDailyClass", "startMigration", "audioSession"}))
        << "the daily class goes out before the migration, both after the store exists";
    EXPECT_EQ(app.root(), "appSetup");
    std::vector<double> progress;
    ASSERT_TRUE(app.until([&] {
        if (auto screen = app.appSetup(); screen && screen->viewModel()) {
            const double now = screen->viewModel()->progress;
            // Only changes are recorded: readings of 0, 0, 50, 50, 100 would leave 0, 50, 100.
            // Polling can miss values in between, so the test later relies on the first entry
            // alone and reads the final progress from the state.
            if (progress.empty() || progress.back() != now) progress.push_back(now);
        }
        return app.root() == "onboarding";
    })) << app.root();
    ASSERT_NE(app.rootAs<Onboarding::OnboardingVC>(), nullptr) << "the welcome screen, not a stand-in";
    EXPECT_TRUE(app.until([&] { return app.driver->findByIdentifier("onboarding.getStarted") != nullptr; }))
        << "the welcome screen's button is on screen";
    EXPECT_NE(app.driver->findByText("Get Started"), nullptr);
    // The remote settings ask for consent: the loading step registered the
    // app's own event tracking and the outside kit's analytics, in that order.
    std::vector<std::string> trackerIds;
    for (const auto& tracker : app.state()->mivell.legal().trackingConsent.trackers) trackerIds.push_back(tracker.info.id);
    EXPECT_EQ(trackerIds, (std::vector<std::string>{Mivell::TrackingConsentState::TrackerInfo::inHouseProfiling("Zave").id,
                                                    Mivell::TrackingConsentState::TrackerInfo::firebaseAnalytics().id}));
    ASSERT_FALSE(progress.empty());
    EXPECT_LT(progress.front(), 100) << "the screen showed the set-up before it was ready";
    const auto setup = app.state()->mivell.appSetup();
    EXPECT_TRUE(setup.overallStatus().isReady());
    EXPECT_EQ(setup.progress(), 100);
    EXPECT_FALSE(setup.customSteps.empty()) << "the custom step ran";
    // The migration runs on its own schedule and may still be going when the onboarding appears,
    // so it is waited for before its results are read.
    ASSERT_TRUE(app.until([&] { return app.state()->migrationState == AppState::MigrationState::done; }));
    EXPECT_EQ(app.state()->internalMigration, 1);
    EXPECT_FALSE(app.state()->userData.inheritedUser);

    app.finishOnboarding();
    ASSERT_TRUE(app.until([&] { return app.root() == "mainTabbar"; })) << app.root();
    EXPECT_EQ(app.delegate->window()->overrideUserInterfaceStyle(), UIKit::UIUserInterfaceStyle::light);
    const auto frame = app.delegate->window()->frame(), screen = UIKit::UIScreen::main().bounds();
    EXPECT_EQ(frame.width(), screen.width()) << "the window covers the screen";
    EXPECT_EQ(frame.height(), screen.height());
    app.expectRealTabs();
}

TEST(LaunchChild, DISABLED_BackendFailure) {
    LaunchedApp app;
    LocalServices::Fault fault;
    fault.status = 500;
    fault.body = R"({"error":"down"})";
    // The fault is in place before launch(), so the first set-up request already meets the 500
    // answer.
    app.services->injectFault(LocalServices::Service::backend, "/v2/users/setup", fault);
    app.launch();
    ASSERT_TRUE(app.until([&] {
        auto screen = app.appSetup();
        return screen && screen->modellableView()->errorTitle->alpha() == 1;
    })) << "the error is shown";
    // Loading is accepted as well as failed, because a retry may already be under way while the
    // error is still on screen.
    EXPECT_TRUE(app.state()->mivell.appSetup().overallStatus().isFailed() ||
                app.state()->mivell.appSetup().overallStatus().isLoading());
    EXPECT_NE(app.driver->findByText("There's an error"), nullptr);

    app.services->reset();
    // The framework retries after growing waits on the main clock.
    ASSERT_TRUE(TestSupport::eventually(
        [&] {
            // until() only settles the runner, while the retry waits need the clock to move. Each
            // pass moves it by half a second, so a wait of 10 seconds takes 20 passes.
            app.runner->advance(0.5);
            return app.root() == "onboarding";
        },
        60))
        << app.root();
}

TEST(LaunchChild, DISABLED_OnboardThenWait) {
    LaunchedApp app;
    const fs::path home = std::getenv(homeVariable);
    app.launch();
    ASSERT_TRUE(app.until([&] { return app.root() == "onboarding"; }));
    app.finishOnboarding();
    ASSERT_TRUE(app.until([&] { return app.root() == "mainTabbar"; }));
    ASSERT_TRUE(app.until([&] { return app.state()->migrationState == AppState::MigrationState::done; }));
    // The defaults are written out before the marker file appears, because the parent kills this
    // process as soon as it sees the file.
    ASSERT_TRUE(Foundation::UserDefaults::standard()->synchronize());
    // The stream is a temporary, so it is flushed and closed at the end of this statement.
    std::ofstream(home / "ready") << "ready";
    // Killed here by the parent.
    for (;;) ::pause();
}

TEST(LaunchChild, DISABLED_Restored) {
    LaunchedApp app;
    app.launch();
    // Read directly after launch(), without until(): the saved state has to be in the store by the
    // time the launch returns. The migration is likewise expected to be done already, unlike for a
    // new user.
    const auto restored = app.state()->userData;
    EXPECT_TRUE(restored.onboarding.passed);
    EXPECT_EQ(restored.userLevel, 2.5);
    EXPECT_TRUE(restored.reminderPreferences.remindersEnabled);
    EXPECT_EQ(restored.reminderPreferences.reminderHours, 7);
    EXPECT_EQ(restored.reminderPreferences.reminderMinutes, 30);
    EXPECT_EQ(restored.courses->currentCourseFocusId, Models::ContentID("focus_core_zave"));
    ASSERT_TRUE(restored.courses->startedCourses.wrappedValue.contains(Models::ContentID("focus_core_zave")));
    EXPECT_EQ(restored.courses->startedCourses.wrappedValue.at(Models::ContentID("focus_core_zave")).progress, 3);
    EXPECT_EQ(app.state()->migrationState, AppState::MigrationState::done);
    ASSERT_TRUE(app.until([&] { return app.root() == "mainTabbar"; })) << app.root();
    app.expectRealTabs();
}
