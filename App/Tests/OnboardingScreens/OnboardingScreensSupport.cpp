#include "App/Tests/OnboardingScreens/OnboardingScreensSupport.hpp"

namespace OnboardingScreensTests {

namespace {
const auto* const appBundle = ::testing::AddGlobalTestEnvironment(new AppBundle);

Foundation::Date fixedNow() { return Foundation::Date::timeIntervalSinceReferenceDate(800000000); }
} // namespace

Mivell::Resource<Models::Focus> focus(const std::string& id, const std::string& name) {
    Models::Focus course{name, "Short " + name, "Long description of " + name, 1.0, {}, 3, 1.0, "Hi %@, %@"};
    return Mivell::Resource<Models::Focus>{ContentID(id), "en", std::nullopt, std::nullopt, course};
}

AppState setUpState() {
    AppState state;
    state.mivell.remoteConfiguration().remoteConfiguration =
        Backend::Settings{*Foundation::URL::string("https://social.example/coach"),
                          true,
                          false,
                          Backend::Settings::RecommendedOnboardingDurationType::computed,
                          1.0,
                          false,
                          Backend::Settings::UserTrackingPopupPosition::afterToS,
                          false};
    state.mivell.legal().termsOfService = Mivell::Models::Legal::TermsOfService{
        *Foundation::URL::string("https://legal.example/terms"), "7", Foundation::Date(), std::nullopt, false, std::nullopt};
    auto& focuses = state.mivell.remoteContents().resources.focuses;
    for (const auto& course : {focus("calm", "Calm Mornings"), focus("strength", "Strong Back")}) focuses.emplace(course.id, course);
    return state;
}

AppState answeredUpTo(Step step, AppState state) {
    auto& data = state.userData.onboarding;
    const int reached = Models::rawValue(step);
    if (reached >= 1) data.chosenCoach = Models::Coach::secondCoach;
    if (reached >= 2) data.name = "Ada";
    if (reached >= 3) data.gender = Models::OnboardingData::Gender::female;
    if (reached >= 4) data.birthYear = 1990;
    if (reached >= 5) data.level = Models::UserLevel::intermediate;
    if (reached >= 6) data.classAttended = true;
    if (reached >= 7) {
        data.coursePicked = true;
        state.userData.courses.mutate().currentCourseFocusId = ContentID("calm");
    }
    if (reached >= 8) data.classDuration = Models::ClassDuration::m30;
    return state;
}

bool Installer::installRoot(const std::string& identifier, const std::any&, Sardel::Completion completion) {
    std::shared_ptr<UIKit::UIViewController> controller;
    if (identifier == "onboarding") controller = Onboarding::makeOnboardingRoot(store);
    else if (identifier == "pickCoach") controller = std::make_shared<Onboarding::OnboardingPickCoachVC>(store, false);
    else return false;
    window->setRootViewController(controller);
    if (auto screen = std::dynamic_pointer_cast<Sardel::AnyViewController>(controller)) screen->setConnected(true);
    completion();
    return true;
}

App::App(AppState initial) {
    auto log = recorded;
    Vornic::Interceptor recorder = [log](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
        return [log, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
            {
                std::lock_guard lock(log->mutex);
                log->actions.push_back(action);
            }
            if (dynamic_cast<const LegalLogic::SendLegalUpdate*>(action.get())) return std::any();
            return next(action);
        };
    };
    store = std::make_shared<Store>(
        std::vector<Vornic::Interceptor>{recorder}, [initial] { return initial; },
        [](Vornic::DispatchFunction, Store::GetState) {
            auto dependencies = std::make_shared<Dependencies>();
            auto clock = Oclund::TimeProvider::make(fixedNow, [] { return Foundation::Calendar::utc(); });
            auto& onboarding = dependencies->onboarding;
            onboarding.clock = clock;
            onboarding.needsTrackingConsent = [](const AppState&) { return false; };
            onboarding.trackOnboardingTosAccepted = [](std::string) {
                return std::make_shared<const OutsideAction>("TrackOnboardingTosAccepted");
            };
            onboarding.safeShow = [](std::vector<std::string> routes, bool animated) -> Vornic::DispatchablePtr {
                return std::make_shared<const Sardel::Show>(routes.empty() ? "" : routes.front(), animated);
            };
            onboarding.generateCourseClass = [] { return std::make_shared<const OutsideAction>("GenerateCourseClassIfNeeded"); };
            onboarding.loadApp = [] { return std::make_shared<const OutsideAction>("LoadApp"); };
            dependencies->push.clock = clock;
            dependencies->push.showAlert = [](PushNotificationLogic::Alert alert) {
                return std::make_shared<const RecordedAlert>(std::move(alert));
            };
            return dependencies;
        });
}

bool App::didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) {
    window = std::make_shared<UIKit::UIWindow>(UIKit::UIScreen::main().bounds());
    window->makeKeyAndVisible();
    return navigator()->start(std::make_shared<Installer>(store, window), window, root);
}

UIKit::PhoneModel phone() {
    UIKit::PhoneModel model;
    model.screenSize = {375, 812};
    model.scale = 2;
    model.safeArea = {44, 0, 34, 0};
    return model;
}

bool OnboardingScreens::waitFor(const std::function<bool()>& condition, bool moveClock) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (TestSupport::drainMainQueue() == 0) {
            if (moveClock && Dispatch::MainClock::pendingCount() > 0) runner.advance(0.05);
            else std::this_thread::yield();
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
    runner.settle();
    return true;
}

void OnboardingScreens::launch(AppState state, const std::string& rootId) {
    app = std::make_shared<App>(std::move(state));
    app->root = rootId;
    ASSERT_TRUE(waitFor([&] { return app->store->hasState(); }, false));
    ASSERT_TRUE(runner.launch(app));
    runner.settle();
}

std::shared_ptr<UIKit::UIViewController> OnboardingScreens::root() const {
    auto window = UIKit::UIWindow::keyWindow();
    return window ? window->rootViewController() : nullptr;
}

std::shared_ptr<Onboarding::OnboardingChatVC> OnboardingScreens::chat() const {
    return std::dynamic_pointer_cast<Onboarding::OnboardingChatVC>(root());
}

std::shared_ptr<Onboarding::OnboardingChatVC> OnboardingScreens::openChat(Step step, AppState state) {
    auto answered = answeredUpTo(step, std::move(state));
    if (!app) launch(answered, "pickCoach");
    else change([answered](AppState& current) { current = answered; });
    (void)app->store->dispatch(std::make_shared<const Sardel::Show>("onboardingChat", false, std::any(step)));
    EXPECT_TRUE(waitFor([&] { return chat() && chat()->localState().state == step; }, false));
    runner.settle();
    return chat();
}

void OnboardingScreens::change(std::function<void(AppState&)> edit) {
    auto done = app->store->dispatch(std::make_shared<const ReplaceState>(std::move(edit)));
    EXPECT_TRUE(waitFor([&] { return !done.promise().isPending(); }, false));
}

void OnboardingScreens::tapView(const UIKit::UIView& view) { driver.tap(driver.screenCenter(view)); }

} // namespace OnboardingScreensTests
