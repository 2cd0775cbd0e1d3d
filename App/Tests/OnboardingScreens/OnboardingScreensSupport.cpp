/*
 * Builds the states and the running app that the onboarding tests work on. `setUpState` gives
 * loaded content without answers, `answeredUpTo` lays saved answers over it, and `App` puts the
 * result into a store whose clock, outside actions and alert are replaced by fixed or recorded
 * ones. The fixture launches that app and from then on edits its state through dispatched actions,
 * so the screens update as they would in use. `launch` or `openChat` has to come before `change`,
 * which dispatches to the store of the launched app.
 */
#include "App/Tests/OnboardingScreens/OnboardingScreensSupport.hpp"

#include "App/Tests/Support/AppFixtures.hpp"

namespace OnboardingScreensTests {

namespace {
// The constant exists for its initializer: the environment must be registered before GoogleTest
// starts running tests, so that its `SetUp` precedes them. GoogleTest takes ownership of the
// object, hence no delete here.
const auto* const appBundle = ::testing::AddGlobalTestEnvironment(new AppBundle);

// A constant moment, in seconds from Foundation's reference date; with the UTC calendar below,
// results do not depend on the machine's day or time zone.
Foundation::Date fixedNow() { return Foundation::Date::timeIntervalSinceReferenceDate(800000000); }
} // namespace

// The texts are derived from the name, so "Calm Mornings" gets "Short Calm Mornings", while the id
// stays separate: "calm" is what the saved state refers to.
Mivell::Resource<Models::Focus> focus(const std::string& id, const std::string& name) {
    Models::Focus course{name, "Short " + name, "Long description of " + name, 1.0, {}, 3, 1.0, "Hi %@, %@"};
    return Mivell::Resource<Models::Focus>{ContentID(id), "en", std::nullopt, std::nullopt, course};
}

AppState setUpState() {
    AppState state;
    state.mivell.remoteConfiguration().remoteConfiguration = AppFixtures::remoteSettings();
    // The address is https because the welcome screen links the terms for that scheme alone.
    state.mivell.legal().termsOfService = Mivell::Models::Legal::TermsOfService{
        *Foundation::URL::string("https://legal.example/terms"), "7", Foundation::Date(), std::nullopt, false, std::nullopt};
    auto& focuses = state.mivell.remoteContents().resources.focuses;
    for (const auto& course : {focus("calm", "Calm Mornings"), focus("strength", "Strong Back")}) focuses.emplace(course.id, course);
    return state;
}

// Works on its own copy of the state. The checks add up: a raw value of 3 saves coach, name and
// gender, and one below 1 saves nothing. Answers already in `state` beyond the step are not
// cleared.
AppState answeredUpTo(Step step, AppState state) {
    auto& data = state.userData.onboarding;
    const int reached = Models::rawValue(step);
    if (reached >= 1) data.chosenCoach = Models::Coach::secondCoach;
    if (reached >= 2) data.name = "Ada";
    if (reached >= 3) data.gender = Models::OnboardingData::Gender::female;
    if (reached >= 4) data.birthYear = 1990;
    if (reached >= 5) data.level = Models::UserLevel::intermediate;
    if (reached >= 6) data.classAttended = true;
    // A picked course lives in two places, the onboarding flag and the current course of the
    // user's courses. With the flag alone the chat would have no course to show on its card.
    if (reached >= 7) {
        data.coursePicked = true;
        state.userData.courses.mutate().currentCourseFocusId = ContentID("calm");
    }
    if (reached >= 8) data.classDuration = Models::ClassDuration::m30;
    return state;
}

App::App(AppState initial) {
    // An outcome answers the action in place of the backend; an empty optional lets the other
    // actions take their normal way.
    auto standIn = [](const Vornic::DispatchablePtr& action) -> std::optional<Vornic::DispatchOutcome> {
        if (dynamic_cast<const LegalLogic::SendLegalUpdate*>(action.get())) return std::any();
        return std::nullopt;
    };
    // `recorded` can be captured here because its default member initializer runs before the
    // constructor body.
    store = std::make_shared<Store>(
        std::vector<Vornic::Interceptor>{ScreenTestTools::recordingInterceptor(recorded, standIn)}, [initial] { return initial; },
        [](Vornic::DispatchFunction, Store::GetState) {
            auto dependencies = std::make_shared<Dependencies>();
            // One clock serves both the onboarding and the push logic, so the two cannot disagree
            // about the time.
            auto clock = Oclund::TimeProvider::make(fixedNow, [] { return Foundation::Calendar::utc(); });
            auto& onboarding = dependencies->onboarding;
            onboarding.clock = clock;
            onboarding.needsTrackingConsent = [](const AppState&) { return false; };
            onboarding.trackOnboardingTosAccepted = [](std::string) {
                return std::make_shared<const OutsideAction>("TrackOnboardingTosAccepted");
            };
            // Shows the first route of the list. The check for an empty list has to come first,
            // since `front()` on an empty vector is undefined.
            onboarding.safeShow = [](std::vector<std::string> routes, bool animated) -> Vornic::DispatchablePtr {
                return std::make_shared<const Sardel::Show>(routes.empty() ? "" : routes.front(), animated);
            };
            onboarding.generateCourseClass = [] { return std::make_shared<const OutsideAction>("GenerateCourseClassIfNeeded"); };
            onboarding.loadApp = [] { return std::make_shared<const OutsideAction>("LoadApp"); };
            dependencies->push.clock = clock;
            dependencies->push.showAlert = ScreenHarness::recordAlert;
            return dependencies;
        });
    // Captures the store itself rather than `this`, so the closure does not depend on the address
    // or lifetime of the `App`.
    navigator = [store = store] { return store->dependencies()->navigator(); };
    root = "onboarding";
    makeRoot = [store = store](const std::string& identifier) -> std::shared_ptr<UIKit::UIViewController> {
        if (identifier == "onboarding") return Onboarding::makeOnboardingRoot(store);
        if (identifier == "pickCoach") return std::make_shared<Onboarding::OnboardingPickCoachVC>(store, false);
        return nullptr;
    };
}

// The root has to be set before the launch, as the constructor has preset "onboarding". A failed
// assert leaves this function but not the calling test.
void OnboardingScreens::launch(AppState state, const std::string& rootId) {
    app = std::make_shared<App>(std::move(state));
    app->root = rootId;
    ASSERT_TRUE(ScreenTestTools::launch(runner, *app->store, app));
}

std::shared_ptr<UIKit::UIViewController> OnboardingScreens::root() const {
    auto window = UIKit::UIWindow::keyWindow();
    return window ? window->rootViewController() : nullptr;
}

// Null while another screen is the root, which tests use to wait for the chat to arrive.
std::shared_ptr<Onboarding::OnboardingChatVC> OnboardingScreens::chat() const {
    return std::dynamic_pointer_cast<Onboarding::OnboardingChatVC>(root());
}

// The first call launches the app with the answers in place; a later one swaps the whole state of
// the running app, so nothing from the previous step is carried over.
std::shared_ptr<Onboarding::OnboardingChatVC> OnboardingScreens::openChat(Step step, AppState state) {
    auto answered = answeredUpTo(step, std::move(state));
    if (!app) launch(answered, "pickCoach");
    else change([answered](AppState& current) { current = answered; });
    (void)app->store->dispatch(std::make_shared<const Sardel::Show>("onboardingChat", false, std::any(step)));
    // Waits for the step as well as the screen, since a chat opened earlier may still be the root
    // at its old step.
    EXPECT_TRUE(waitFor([&] { return chat() && chat()->localState().state == step; }, false));
    runner.settle();
    return chat();
}

// Returns once the dispatch is no longer pending, so the caller can check the edited state
// straight away. The clock stays put, which leaves running delays untouched.
void OnboardingScreens::change(std::function<void(AppState&)> edit) {
    auto done = app->store->dispatch(std::make_shared<const ReplaceState>(std::move(edit)));
    EXPECT_TRUE(waitFor([&] { return !done.promise().isPending(); }, false));
}

void OnboardingScreens::tapView(const UIKit::UIView& view) { driver.tap(driver.screenCenter(view)); }

} // namespace OnboardingScreensTests
