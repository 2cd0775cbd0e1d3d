// The first launch, a launch against a failing backend, and a launch after
// the app was killed: the app as bin/Zave launches it, in child processes.
#include "App/Application/PersistenceKey.hpp"
#include "App/Tests/Roads/RoadSupport.hpp"
#include "App/UI/Onboarding/Welcome/OnboardingVC.hpp"
#include "App/UI/Shell/AppSetup/AppSetupVC.hpp"
#include "Mivell/Sources/Common/Models/Legal/TrackingConsentState.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Tools/TestSupport/ChildTest.hpp"
#include "Tools/TestSupport/TestSupport.hpp"
#include "VornicPersistence/Sources/PersistStore/PersistStoreMiddlewareStorage.hpp"
#include "VornicPersistence/Sources/PersistStore/RawBackup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;
using Roads::LaunchedApp;

// --- Parents ------------------------------------------------------------------

TEST(ColdLaunch, ANewUserGoesThroughTheSetUpToTheOnboardingAndThenTheTabBar) {
    // The DISABLED_ prefix keeps GoogleTest from running the child in an ordinary run, so it runs
    // only when it is asked for by name, as here. A result of 0 is the child's pass, so a failed
    // expectation inside it surfaces here as another number.
    EXPECT_EQ(TestSupport::runChildTest("LaunchChild.DISABLED_NewUser", {}), 0);
}

TEST(ColdLaunch, ABackendFailureShowsTheErrorUntilTheBackendRecovers) {
    EXPECT_EQ(TestSupport::runChildTest("LaunchChild.DISABLED_BackendFailure", {}), 0);
}

// The two children share the state on the phone and no memory: the first stores an onboarded state
// and writes its ready file, then is killed, and the second launches on what was left. Values that
// the second expects must therefore match what the first one stored.
TEST(Restore, AKilledAppComesBackWithItsStateOnTheTabBar) {
    EXPECT_EQ(Roads::killWhenReadyThenRun("LaunchChild.DISABLED_OnboardThenWait", "LaunchChild.DISABLED_Restored",
                                          TestSupport::sandboxRoot() / "phone", 90),
              0);
}

TEST(Restore, AnEarlierReviewRecordThatCannotBeMovedIsReported) {
    EXPECT_EQ(TestSupport::runChildTest("LaunchChild.DISABLED_EarlierReviewRecord", {}), 0);
}

// --- Children -----------------------------------------------------------------

TEST(LaunchChild, DISABLED_NewUser) {
    LaunchedApp app;
    app.launch();
    // The whole vector is compared straight after the launch, so an extra, missing or reordered
    // step fails the test.
    EXPECT_EQ(app.trace, (std::vector<std::string>{"setUp", "lightStyle", "generateDailyClass", "startMigration", "audioSession"}))
        << "the daily class goes out before the migration, both after the store exists";
    EXPECT_EQ(app.root(), "appSetup");
    std::vector<double> progress;
    // Each poll samples the progress before it looks at the root, and only a value that differs
    // from the last one is kept: readings of 0, 0, 40, 40, 100 leave 0, 40, 100. Once another
    // screen is the root, the cast gives null and the sampling stops.
    ASSERT_TRUE(app.until([&] {
        if (auto screen = app.rootAs<AppSetupVC>(); screen && screen->viewModel()) {
            const double now = screen->viewModel()->progress;
            if (progress.empty() || progress.back() != now) progress.push_back(now);
        }
        return app.root() == "onboarding";
    })) << app.root();
    ASSERT_NE(app.rootAs<Onboarding::OnboardingVC>(), nullptr) << "the welcome screen, not a stand-in";
    EXPECT_TRUE(app.until([&] { return app.driver->findByIdentifier("onboarding.getStarted") != nullptr; }))
        << "the welcome screen's button is on screen";
    EXPECT_NE(app.driver->findByText("Get Started"), nullptr);
    app.picture("first-launch", "welcome");
    // The remote settings ask for consent: the loading step registered the
    // app's own event tracking and the outside kit's analytics, in that order.
    std::vector<std::string> trackerIds;
    for (const auto& tracker : app.state()->mivell.legal().trackingConsent.trackers) trackerIds.push_back(tracker.info.id);
    EXPECT_EQ(trackerIds, (std::vector<std::string>{Mivell::TrackingConsentState::TrackerInfo::inHouseProfiling("Zave").id,
                                                    Mivell::TrackingConsentState::TrackerInfo::firebaseAnalytics().id}));
    // This must hold before the next check, because front() on an empty vector is undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_LT(progress.front(), 100) << "the screen showed the set-up before it was ready";
    const auto setup = app.state()->mivell.appSetup();
    EXPECT_TRUE(setup.overallStatus().isReady());
    EXPECT_EQ(setup.progress(), 100);
    EXPECT_FALSE(setup.customSteps.empty()) << "the custom step ran";
    // The welcome screen being up is not taken as proof that the migration has ended, so its state
    // is waited for separately before the migrated values are read.
    ASSERT_TRUE(app.until([&] { return app.state()->migrationState == AppState::MigrationState::done; }));
    EXPECT_EQ(app.state()->internalMigration, 1);
    EXPECT_FALSE(app.state()->userData.inheritedUser);

    app.finishOnboarding();
    ASSERT_TRUE(app.until([&] { return app.root() == "mainTabbar"; })) << app.root();
    EXPECT_EQ(app.delegate->window()->overrideUserInterfaceStyle(), UIKit::UIUserInterfaceStyle::light);
    const auto frame = app.delegate->window()->frame(), screen = UIKit::UIScreen::main().bounds();
    EXPECT_EQ(frame.width(), screen.width()) << "the window covers the screen";
    EXPECT_EQ(frame.height(), screen.height());
    app.picture("first-launch", "legal-update-over-the-tab-bar");
    app.expectRealTabs();
    app.picture("first-launch", "poses-tab");
}

TEST(LaunchChild, DISABLED_BackendFailure) {
    LaunchedApp app;
    LocalServices::Fault fault;
    fault.status = 500;
    fault.body = R"({"error":"down"})";
    // The fault has to be in place before the launch, or the first set-up request could succeed
    // and no error would show.
    app.services->injectFault(LocalServices::Service::backend, "/v2/users/setup", fault);
    app.launch();
    // The title counts as shown only at full opacity, so a title that is hidden or still fading in
    // keeps the poll going.
    ASSERT_TRUE(app.until([&] {
        auto screen = app.rootAs<AppSetupVC>();
        return screen && screen->modellableView()->errorTitle->alpha() == 1;
    })) << "the error is shown";
    // Loading is accepted beside failed because a retry may already be under way when the state is
    // read, while the error is still on screen.
    EXPECT_TRUE(app.state()->mivell.appSetup().overallStatus().isFailed() ||
                app.state()->mivell.appSetup().overallStatus().isLoading());
    EXPECT_NE(app.driver->findByText("There's an error"), nullptr);
    app.picture("backend-down", "set-up-error");

    // This lifts the fault, so the next retry can succeed. The wait below must move the main
    // clock, since a plain until leaves it standing and the retry would never fall due.
    app.services->reset();
    // The framework retries after growing waits on the main clock.
    ASSERT_TRUE(app.untilAdvancing([&] { return app.root() == "onboarding"; }, 0.5, 600)) << app.root();
    app.picture("backend-down", "recovered-welcome");
}

// A state stored before the framework slice existed, whose review record
// cannot be read: it is moved while the store is being made, and the report of
// that goes out through the framework once the launch has kept the store.
TEST(LaunchChild, DISABLED_EarlierReviewRecord) {
    LaunchedApp app;
    Foundation::AnyJSON::Object earlier{
        {"reviewState", Foundation::AnyJSON(Foundation::AnyJSON::Object{{"userPreference", "love"}})}};
    // The record is sealed with the app's current key and stored under the framework's own storage
    // key, so the launch finds it as it would find a state of its own. That has to happen before
    // the launch, which reads the store.
    auto sealed = VornicPersistence::RawBackup{VornicPersistence::MigrationsMetadata{}, earlier}.sealed(
        PersistenceKey::current());
    ASSERT_TRUE(sealed);
    auto storage = VornicPersistence::UserDefaultsStorage::standard();
    storage->persistState(*sealed, VornicPersistence::storagePersistenceKey);
    storage->synchronize();

    std::mutex mutex;
    std::vector<std::string> reports;
    // The sink goes in before the launch so that a report made early is not missed. It and the
    // polls below take the same lock, as a log entry may come from another thread.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) {
        if (entry.subsystem != "Mivell" || entry.category != "migration") return;
        std::lock_guard lock(mutex);
        reports.push_back(entry.message);
    });
    app.launch();
    ASSERT_TRUE(app.until([&] {
        std::lock_guard lock(mutex);
        return !reports.empty();
    }));
    {
        std::lock_guard lock(mutex);
        // Comparing the whole list also proves that the failure was reported once: a second copy
        // of the message would fail here.
        EXPECT_EQ(reports,
                  std::vector<std::string>{"migration failed with messages:\n- Cannot decode data into ReviewState"});
    }
    EXPECT_TRUE(app.until([&] { return app.root() == "onboarding"; })) << "the launch goes on: " << app.root();
    Runtime::Log::resetSink();
}

TEST(LaunchChild, DISABLED_OnboardThenWait) {
    LaunchedApp app;
    // The variable must be set by this point, since a path cannot be built from a null pointer.
    const fs::path home = std::getenv(Roads::homeVariable);
    app.launch();
    ASSERT_TRUE(app.until([&] { return app.root() == "onboarding"; }));
    app.finishOnboarding();
    ASSERT_TRUE(app.until([&] { return app.root() == "mainTabbar"; }));
    ASSERT_TRUE(app.until([&] { return app.state()->migrationState == AppState::MigrationState::done; }));
    // The defaults are flushed before the ready file appears, because the kill gives the process
    // no chance to save anything afterwards.
    ASSERT_TRUE(Foundation::UserDefaults::standard()->synchronize());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // process starts to wait. It has to stay the last step, as the parent may kill the child as
    // soon as it sees the file.
    std::ofstream(home / "ready") << "ready";
    // Killed here by the parent.
    for (;;) ::pause();
}

TEST(LaunchChild, DISABLED_Restored) {
    LaunchedApp app;
    app.launch();
    // The state is copied with no wait after the launch, so it must already be restored when
    // launch returns.
    const auto restored = app.state()->userData;
    EXPECT_TRUE(restored.onboarding.passed);
    EXPECT_EQ(restored.userLevel, 2.5);
    EXPECT_TRUE(restored.reminderPreferences.remindersEnabled);
    EXPECT_EQ(restored.reminderPreferences.reminderHours, 7);
    EXPECT_EQ(restored.reminderPreferences.reminderMinutes, 30);
    ASSERT_TRUE(restored.courses->currentCourseFocusId);
    const Models::ContentID focus = *restored.courses->currentCourseFocusId;
    // The entry is asserted first because at() throws for a missing key.
    ASSERT_TRUE(restored.courses->startedCourses.wrappedValue.contains(focus));
    EXPECT_EQ(restored.courses->startedCourses.wrappedValue.at(focus).progress, 3);
    // The focuses come with the downloaded content, which may arrive after the launch, so this
    // check polls where the restored values did not.
    EXPECT_TRUE(app.until([&] { return app.state()->mivell.remoteContents().resources.focuses.contains(focus); }))
        << "the course's focus is one of the content's";
    // The first child waited for this value before it flushed, so it is expected here without a
    // wait of its own.
    EXPECT_EQ(app.state()->migrationState, AppState::MigrationState::done);
    ASSERT_TRUE(app.until([&] { return app.root() == "mainTabbar"; })) << app.root();
    app.expectRealTabs();
}
