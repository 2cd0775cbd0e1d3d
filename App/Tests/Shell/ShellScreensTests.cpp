/*
 * Launches the app setup screen and the main tab bar in a simulated phone and checks what they
 * show and which actions they send. Tests feed status actions or taps into a hosted store, let the
 * interface settle, then read view geometry, local state and the store's recorded actions. Two
 * fixtures share the launch code, while tests that need another phone, other tabs or no window
 * build their own setup. Work that arrives through the main queue has to be drained before the
 * interface is settled and checked.
 */
#include "App/Application/AppNavigation/AppRoutes.hpp"
#include "App/Application/AppNavigation/ScreenBuilders.hpp"
#include "App/Application/AppNavigation/RouteTables.hpp"
#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Tests/Shell/ShellTestSupport.hpp"
#include "App/UI/Home/HomeVC.hpp"
#include "App/Metrics/MetricsActions.hpp"
#include "App/UI/Onboarding/OnboardingChat/OnboardingChatVC.hpp"
#include "App/UI/Onboarding/PickCoach/OnboardingPickCoachVC.hpp"
#include "App/UI/Onboarding/Welcome/OnboardingVC.hpp"
#include "App/UI/Poses/PosesList/PosesListVC.hpp"
#include "App/UI/Shell/AppSetup/AppSetupVC.hpp"
#include "App/UI/Shell/Loading/LoadingViews.hpp"
#include "Mivell/Sources/Components/AppSetup/AppSetupStatusUpdaters.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Tools/TestSupport/ScreenTestTools.hpp"

#include <gtest/gtest.h>

using namespace ShellTests;
using Status = Mivell::Models::AppSetup::Status;
using SetupError = Mivell::Models::AppSetup::Error;

namespace {

// Hosts the setup screen as the root controller. The launch closure keeps the controller in a
// field before returning it, so the tests inspect the same instance that the window shows.
struct AppSetupScreen : PlayedRoot {
    std::shared_ptr<AppSetupVC> screen;

    void SetUp() override {
        launch([this] {
            screen = std::make_shared<AppSetupVC>(hosted.store, AppSetupLS{}, true);
            return screen;
        });
    }
    // Settling after each action matters because the helpers below read alpha and frames, which
    // would otherwise still describe the state before the action.
    template <class A>
    void apply(A&& action) {
        hosted.apply(std::forward<A>(action));
        settle();
    }
    // The title is read by alpha because the view exists in both states: 0 means hidden and 1
    // means shown.
    double errorAlpha() { return screen->modellableView()->errorTitle->alpha(); }
    double fillWidth() { return screen->modellableView()->progressBar->progressBarForeground->frame().width(); }
    double barWidth() { return screen->modellableView()->progressBar->frame().width(); }
};

// Domain and message are fixed, so two failures differ just by their code, as with 500 and 502 in
// the retry test.
SetupError failure(int code) { return SetupError::remoteConfiguration(Foundation::Error("Backend", code, "HTTP 500")); }

} // namespace

TEST_F(AppSetupScreen, ShowsTheProgressOfTheSteps) {
    EXPECT_EQ(runner.keyWindow()->rootViewController(), screen);
    EXPECT_EQ(fillWidth(), 0);
    apply(Mivell::AppSetup::SetRemoteConfigurationStatus(Status::ready()));
    // One ready step out of three gives 3/11, about 0.273, so a bar 110 points wide would be
    // filled for 30. The comparison has a tolerance because the ratio comes from a floating-point
    // division.
    EXPECT_NEAR(fillWidth() / barWidth(), 3.0 / 11.0, 1e-6) << "the configuration weighs 3 of 11";
    EXPECT_EQ(errorAlpha(), 0);
    // Loading must wait for the remaining steps; the configuration alone does not start it.
    EXPECT_EQ(hosted.count<LoadingLogic::LoadApp>(), 0u);
    ScreenTestTools::expectPicture(driver, reference("AppSetupProgress"));
}

TEST_F(AppSetupScreen, KeepsTheErrorWhileRetryingAndStartsTheAppOnceWhenReady) {
    apply(Mivell::AppSetup::SetRemoteConfigurationStatus(Status::failed(failure(500))));
    EXPECT_EQ(errorAlpha(), 1);
    EXPECT_EQ(fillWidth(), barWidth()) << "an error fills the whole bar";
    EXPECT_EQ(driver.findByText("There's an error"), screen->modellableView()->errorTitle);
    ScreenTestTools::expectPicture(driver, reference("AppSetupError"));

    // Going back to loading must not clear the error, or the title would flicker between attempts.
    // A new failure then replaces the kept one, so 502 takes the place of 500.
    apply(Mivell::AppSetup::SetRemoteConfigurationStatus(Status::loading()));
    EXPECT_EQ(errorAlpha(), 1) << "the kept error stays while the framework retries";
    apply(Mivell::AppSetup::SetRemoteConfigurationStatus(Status::failed(failure(502))));
    EXPECT_EQ(screen->localState().lastError, failure(502));

    // The three steps become ready one after another. After the last one the error is gone and the
    // bar is full again, this time through progress and not through the error.
    apply(Mivell::AppSetup::SetRemoteConfigurationStatus(Status::ready()));
    apply(Mivell::AppSetup::SetRemoteContentStatus(Status::ready()));
    apply(Mivell::AppSetup::SetForceUpdaterStatus(Status::ready()));
    EXPECT_EQ(screen->localState().lastError, std::nullopt);
    EXPECT_EQ(errorAlpha(), 0);
    EXPECT_EQ(fillWidth(), barWidth());
    EXPECT_EQ(hosted.countReaching<LoadingLogic::LoadApp>(1), 1u);
    apply(Mivell::AppSetup::SetForceUpdaterStatus(Status::ready()));
    // Draining first gives a second load, if the repeated status had queued one, the chance to be
    // recorded before the plain count is read.
    TestSupport::drainMainQueue();
    EXPECT_EQ(hosted.count<LoadingLogic::LoadApp>(), 1u) << "a later ready update starts nothing";
}

TEST_F(AppSetupScreen, AFailedLoadingShowsTheErrorWithARetry) {
    // Set before the statuses, because the last ready status starts the load that has to fail.
    hosted.record->failLoading = true;
    apply(Mivell::AppSetup::SetRemoteConfigurationStatus(Status::ready()));
    apply(Mivell::AppSetup::SetRemoteContentStatus(Status::ready()));
    apply(Mivell::AppSetup::SetForceUpdaterStatus(Status::ready()));
    // The failure comes back through the main queue, so the queue is drained on each poll until
    // the local state shows it. The assertion ends the test on a timeout, since the retry steps
    // below depend on this state.
    ASSERT_TRUE(TestSupport::eventually([&] {
        TestSupport::drainMainQueue();
        return screen->localState().loadingFailed;
    }));
    settle();
    EXPECT_EQ(errorAlpha(), 1);
    auto retry = driver.findByIdentifier("appSetup.retry");
    ASSERT_NE(retry, nullptr) << "the retry is shown";
    ScreenTestTools::expectPicture(driver, reference("AppSetupLoadingFailed"));

    // Cleared before the tap, because the tap itself starts the second load, which would otherwise
    // fail as well.
    hosted.record->failLoading = false;
    ASSERT_TRUE(driver.tap("appSetup.retry"));
    settle();
    // The total is two: the failed load and the one from the retry. The error disappears once the
    // queue has delivered the result and the view has settled.
    EXPECT_EQ(hosted.countReaching<LoadingLogic::LoadApp>(2), 2u);
    TestSupport::drainMainQueue();
    settle();
    EXPECT_FALSE(screen->localState().loadingFailed);
    EXPECT_EQ(driver.findByIdentifier("appSetup.retry"), nullptr) << "hidden again";
    EXPECT_EQ(errorAlpha(), 0);
}

TEST_F(AppSetupScreen, EveryAppearanceTellsTheCoach) {
    EXPECT_EQ(hosted.countReaching<CoachMessageLogic::TriggerEvent>(1), 1u);
    auto cover = std::make_shared<UIKit::UIViewController>();
    // A full-screen presentation takes the covered view out of the window, so dismissing it makes
    // the setup screen appear again. A sheet would leave it in place and trigger no second
    // appearance.
    cover->modalPresentationStyle = UIKit::UIModalPresentationStyle::fullScreen;
    screen->present(cover, false);
    runner.advance(1);
    settle();
    cover->dismiss(false);
    runner.advance(1);
    settle();
    EXPECT_EQ(hosted.countReaching<CoachMessageLogic::TriggerEvent>(2), 2u);
}

// The bar is 100 points wide, so progress on its 0 to 100 scale equals the expected width in
// points: 40 gives 40. With an error the same 40 gives the full 100.
TEST(ProgressBar, TheFillFollowsTheProgressOrTheError) {
    struct Case {
        double progress;
        bool error;
        double width;
    };
    for (auto [progress, error, width] : std::initializer_list<Case>{{40, false, 40}, {40, true, 100}, {0, false, 0}, {100, false, 100}}) {
        auto bar = Sardel::makeView<ProgressBarView>();
        bar->setFrame(UIKit::CGRect(0, 0, 100, 6));
        bar->setModel(ProgressBarVM{progress, error});
        // No window drives this view, so layout is called by hand, after both the frame and the
        // model are set, because the fill width depends on the two.
        bar->layoutSubviews();
        EXPECT_EQ(bar->progressBarForeground->frame().width(), width) << progress << " " << error;
        EXPECT_EQ(*bar->progressBarForeground->layer().backgroundColor,
                  error ? UIKit::UIColor::displayP3(1.0, 0.655, 0.298, 1) : UIKit::UIColor::displayP3(0.463, 0.349, 1.0, 1));
    }
}

// --- The main tab bar ------------------------------------------------------------

namespace {

// Hosts the tab bar as the root controller and keeps it for inspection. The tabs are ordered
// profile, home, poses, so home has index 1.
struct TabbarScreen : PlayedRoot {
    std::shared_ptr<MainTabbar> bar;

    void SetUp() override {
        launch([this] {
            bar = MainTabbar::make(hosted.store);
            return bar;
        });
    }
    using Names = std::array<std::pair<std::string, std::string>, 3>;
};

} // namespace

TEST_F(TabbarScreen, StartsOnHomeWithTheHomeImagesAndAsksTheCoachOnce) {
    EXPECT_EQ(bar->selectedIndex(), 1u);
    // In each pair the first name starts with the selected tab and changes with it, while the
    // second repeats the item's own tab. With home selected the poses item has homePoses and
    // posesPoses; after a switch to poses its first name becomes posesPoses too.
    EXPECT_EQ(bar->itemImageNames(), (Names{{{"homeProfile", "profileProfile"}, {"homeHome", "homeHome"}, {"homePoses", "posesPoses"}}}));
    EXPECT_EQ(hosted.countReaching<CoachMessageLogic::ShowGenericMessageIfNeeded>(1), 1u);
    for (const auto& controller : bar->viewControllers()) EXPECT_FALSE(controller->tabBarItem()->title);
    ScreenTestTools::expectPicture(driver, reference("MainTabbar"));
}

TEST_F(TabbarScreen, SwitchingTabsChangesTheImagesAndReportsTheChange) {
    ASSERT_TRUE(driver.tap("tab.poses"));
    settle();
    EXPECT_EQ(bar->selectedIndex(), 2u);
    EXPECT_EQ(bar->itemImageNames(), (Names{{{"posesProfile", "profileProfile"}, {"posesHome", "homeHome"}, {"posesPoses", "posesPoses"}}}));
    ASSERT_EQ(hosted.countReaching<NavigationMetrics::TrackTabChanged>(1), 1u);
    // The size is asserted before indexing, so a missing record ends the test instead of reading
    // past the end.
    ASSERT_EQ(hosted.record->tabChanges.size(), 1u);
    EXPECT_EQ(hosted.record->tabChanges[0].origin, NavigationMetrics::Tab::home);
    EXPECT_EQ(hosted.record->tabChanges[0].destination, NavigationMetrics::Tab::poses);
    // Still the one request from launch: arriving on poses does not ask the coach.
    EXPECT_EQ(hosted.countReaching<CoachMessageLogic::ShowGenericMessageIfNeeded>(1), 1u);

    ASSERT_TRUE(driver.tap("tab.home"));
    settle();
    EXPECT_EQ(hosted.countReaching<CoachMessageLogic::ShowGenericMessageIfNeeded>(2), 2u) << "arriving on home asks again";
    ASSERT_EQ(hosted.countReaching<NavigationMetrics::TrackTabChanged>(2), 2u);
    ASSERT_EQ(hosted.record->tabChanges.size(), 2u);
    EXPECT_EQ(hosted.record->tabChanges[1].destination, NavigationMetrics::Tab::home);
}

TEST_F(TabbarScreen, TappingTheSelectedTabScrollsItToTheTop) {
    auto page = std::dynamic_pointer_cast<UIKit::UIScrollView>(bar->homeViewController()->view());
    ASSERT_NE(page, nullptr);
    page->setContentOffset({0, 300});
    ASSERT_TRUE(driver.tap("tab.home"));
    settle();
    // Time is advanced before the offset is read, so that an animated scroll has run to its end.
    runner.advance(1);
    EXPECT_EQ(page->contentOffset().y, 0);
    EXPECT_TRUE(hosted.record->tabChanges.empty()) << "no change of tab";

    ASSERT_TRUE(driver.tap("tab.profile"));
    settle();
    // The offset is set while profile is selected, so the next tap on home is a change of tab and
    // must keep the 300 points.
    page->setContentOffset({0, 300});
    ASSERT_TRUE(driver.tap("tab.home"));
    settle();
    runner.advance(1);
    EXPECT_EQ(page->contentOffset().y, 300) << "arriving on a tab does not scroll it";
}

TEST_F(TabbarScreen, TheBarSitsAtTheBottomAboveTheSafeArea) {
    const auto frame = bar->tabBar()->frame();
    // The bar's own 54 points plus the 34 of the bottom safe area make 88, which puts its top at
    // 844 - 88 = 756.
    EXPECT_EQ(frame.height(), 54 + 34);
    EXPECT_EQ(frame.origin.y, 844 - 88);
    EXPECT_EQ(frame.width(), 390);
    for (const auto& controller : bar->viewControllers()) {
        // Equal and opposite insets move the image down by 10 points without changing its size.
        EXPECT_EQ(controller->tabBarItem()->imageInsets.top, 10);
        EXPECT_EQ(controller->tabBarItem()->imageInsets.bottom, -10);
        EXPECT_EQ(controller->additionalSafeAreaInsets().bottom, 8);
    }
}

TEST(TabbarWithoutSafeArea, TheImagesMoveByFivePoints) {
    useAppBundle();
    HostedStore hosted;
    UIKit::PhoneModel phone;
    // The insets run top, left, bottom, right, so this phone has a status bar but no bottom inset.
    // The bar is then just 54 points high and the images move by 5 instead of 10. The model is
    // changed before the runner is built from it.
    phone.safeArea = {20, 0, 0, 0};
    UIKit::Runner runner(phone);
    std::shared_ptr<MainTabbar> bar;
    auto host = std::make_shared<HostDelegate>();
    host->make = [&] { return bar = MainTabbar::make(hosted.store); };
    ASSERT_TRUE(runner.launch(host));
    runner.settle();
    EXPECT_EQ(bar->tabBar()->frame().height(), 54);
    EXPECT_EQ(bar->viewControllers()[0]->tabBarItem()->imageInsets.top, 5);
    EXPECT_EQ(bar->viewControllers()[0]->tabBarItem()->imageInsets.bottom, -5);
}

TEST(LoadingSimpleView, ComingBackToTheAppRestartsTheSpinner) {
    useAppBundle();
    auto view = LoadingSimpleView::make();
    EXPECT_TRUE(view->loadingAnimation->isAnimationPlaying());
    EXPECT_EQ(view->loadingAnimation->loopMode(), AnimationPlayer::LoopMode::loop);
    // Pausing by hand puts the spinner in a stopped state, so the check after the notification
    // proves that the view restarted it.
    view->loadingAnimation->pause();
    Foundation::NotificationCenter::defaultCenter().post(UIKit::UIApplication::didBecomeActiveNotification);
    EXPECT_TRUE(view->loadingAnimation->isAnimationPlaying());
    view->setFrame(UIKit::CGRect(0, 0, 200, 100));
    view->layoutSubviews();
    // The 60-point spinner is centred: (200 - 60) / 2 = 70 across and (100 - 60) / 2 = 20 down.
    EXPECT_EQ(view->loadingAnimation->frame(), UIKit::CGRect(70, 20, 60, 60));
}

TEST_F(TabbarScreen, ItsRoutesShowTheClassAndHideWhatItPresents) {
    // The builders and the table maker are installed before the bar is asked for its routes, since
    // the table comes through that hook.
    AppRoutes::registerScreenBuilders();
    RouteTableHook::maker() = RouteTables::table;
    const auto table = bar->routeTable();
    for (const auto& request : {Sardel::NavigationRequest::show("live"), Sardel::NavigationRequest::hide("live"),
                                Sardel::NavigationRequest::show("meetOndessa")})
        EXPECT_NE(table.find(request), nullptr) << request.description();
    EXPECT_EQ(table.find(Sardel::NavigationRequest::show("onboardingChat")), nullptr) << "the chat is the onboarding's own";

    // The pointer is null when the hide route holds another kind of instruction, which the
    // assertion below catches before it is used.
    const auto* hide = std::get_if<Sardel::NavigationInstruction::Custom>(&table.find(Sardel::NavigationRequest::hide("live"))->kind);
    ASSERT_NE(hide, nullptr);
    // The completion must run in both cases, or a navigation waiting on it would never finish. The
    // first pass ends with its dismissal, so the second starts with nothing presented.
    for (bool presenting : {true, false}) {
        if (presenting) {
            bar->present(std::make_shared<UIKit::UIViewController>(), false);
            settle();
            ASSERT_NE(bar->presentedViewController(), nullptr);
        }
        bool completed = false;
        hide->perform("live", "live", false, {}, [&] { completed = true; });
        settle();
        EXPECT_TRUE(completed) << (presenting ? "after the dismissal" : "with nothing to dismiss");
        EXPECT_EQ(bar->presentedViewController(), nullptr);
    }
}

TEST(AppRoutes, TheOnboardingRootsAreTheWelcomeScreenAndTheChatAtItsStep) {
    HostedStore hosted;
    AppRoutes::registerOnboardingRoutes();
    auto root = [&](Screen screen, std::any context) {
        auto builder = ScreenBuilders::find(screen, ScreenBuilders::Form::root);
        // A missing builder is reported here and gives null, so the caller's check fails instead
        // of an empty function being called. The fatal assertions cannot be used in a lambda that
        // returns a value.
        EXPECT_TRUE(builder) << routeId(screen);
        return builder ? builder({hosted.store, std::move(context), nullptr}) : nullptr;
    };
    EXPECT_NE(std::dynamic_pointer_cast<Onboarding::OnboardingVC>(root(Screen::onboarding, {})), nullptr);
    using Step = Models::OnboardingData::OnboardingState;
    // The step travels as the untyped context and must come out as the chat's starting state, with
    // the name still empty.
    for (Step step : {Step::coachSelected, Step::birthYearSet}) {
        auto chat = std::dynamic_pointer_cast<Onboarding::OnboardingChatVC>(root(Screen::onboardingChat, step));
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(chat->localState().state, step);
        EXPECT_EQ(chat->localState().nameInput, "");
    }
    // The context holds a string here and not the step type, so even the text of a valid step is
    // refused.
    EXPECT_EQ(root(Screen::onboardingChat, std::string("coachSelected")), nullptr)
        << "another context builds nothing; the installer stops on it";
    // The coach picker's confirmed choice is tracked.
    ASSERT_TRUE(Onboarding::OnboardingPickCoachVC::trackCoachSelected());
    // The first call returns the action maker and the second runs it; the cast then checks the
    // concrete type of the action.
    const auto tracked = Onboarding::OnboardingPickCoachVC::trackCoachSelected()();
    EXPECT_NE(dynamic_cast<const OnboardingMetrics::TrackCoachSelected*>(tracked.get()), nullptr);
}

TEST(TabbarWithTheAppsTabs, StartsOnTheRealHomeAndOffersThePosesList) {
    useAppBundle();
    // This is a copy of the registered tabs, taken before the app's own are registered, so the
    // shared list can be put back for other tests.
    const auto saved = MainTabbar::registeredTabs();
    AppRoutes::registerTabRoutes();
    HostedStore hosted;
    UIKit::Runner runner;
    UIKit::Driver driver{runner};
    std::shared_ptr<MainTabbar> bar;
    auto host = std::make_shared<HostDelegate>();
    host->make = [&] {
        bar = MainTabbar::make(hosted.store);
        return bar;
    };
    ASSERT_TRUE(runner.launch(host));
    TestSupport::drainMainQueue();
    runner.settle();
    // Restored once the bar has been built at launch; the bar keeps the controllers it already
    // made, as the checks below show.
    MainTabbar::registeredTabs() = saved;
    EXPECT_NE(std::dynamic_pointer_cast<HomeVC>(bar->selectedViewController()), nullptr);
    EXPECT_NE(driver.findByIdentifier("home.list"), nullptr);
    ScreenTestTools::expectPicture(driver, reference("MainTabbarWithHome"));
    ASSERT_TRUE(driver.tap("tab.poses"));
    // The queue is drained before settling, so that work queued by the new tab is on screen when
    // the list is looked up.
    TestSupport::drainMainQueue();
    runner.settle();
    EXPECT_NE(std::dynamic_pointer_cast<PosesListVC>(bar->selectedViewController()), nullptr);
    EXPECT_NE(driver.findByIdentifier("poses.list"), nullptr);
}
