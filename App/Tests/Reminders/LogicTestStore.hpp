#pragma once

// A real store over the app state for the logic tests: a manual clock in Paris
// time, the platform's notification centre behind the framework's notification
// component, and an interceptor that records every dispatched action and
// stands in for the navigator and for actions the test marks as outside.
#include "App/Logic/Legal/LegalLogic.hpp"
#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Logic/Review/ReviewFlowLogic.hpp"
#include "App/Tests/CoachMessages/CoachTestSupport.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationCenter.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UserNotifications/NotificationClock.hpp"
#include "Platform/UserNotifications/UNUserNotificationCenter.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <any>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace LogicTests {

using CoachTests::at;
using CoachTests::ManualClock;
using CoachTests::parisCalendar;

// The alert the notification logic queues, recorded as it was handed over.
struct QueuedAlert final : Vornic::ReturningSideEffect<void> {
    // Holds the alert so that a test can read it from the record. Running the action does nothing
    // and succeeds, so the logic goes on as if the alert had been queued.
    explicit QueuedAlert(PushNotificationLogic::Alert alert) : alert(std::move(alert)) {}
    PushNotificationLogic::Alert alert;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

// Stands for opening the system settings.
struct OpenedSettings final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

// Sets the framework's record of the notification permission.
struct SetNotificationState final : Vornic::StateUpdater<AppState> {
    // Replaces the whole notification slice of the state, not just the authorization status, so
    // the caller passes a complete value.
    explicit SetNotificationState(Mivell::UserNotificationState value) : value(std::move(value)) {}
    Mivell::UserNotificationState value;
    void updateState(AppState& state) const override { state.mivell.userNotification() = value; }
};

// An action of another part of the app, recorded by its name and argument.
// `body`, when set, runs while the action runs.
struct OutsideAction final : Vornic::ReturningSideEffect<void> {
    // Both the argument and the body are optional. The body runs only if the action gets past the
    // interceptor: one that is failed by name or marked as outside is recorded without it.
    OutsideAction(std::string name, std::string argument = "", std::function<void()> body = {})
        : name(std::move(name)), argument(std::move(argument)), body(std::move(body)) {}
    std::string name;
    std::string argument;
    std::function<void()> body;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override {
        if (body) body();
        return {};
    }
};

// One container that implements the provider interfaces of the five logics under test. The
// accessors return references to its own members, so a reference is good for as long as the
// container lives.
struct LogicDependencies : Vornic::SideEffectDependencyContainer,
                           PushNotificationLogic::DependenciesProvider,
                           OnboardingLogic::DependenciesProvider,
                           LegalLogic::DependenciesProvider,
                           ProfileLogic::DependenciesProvider,
                           ReviewFlowLogic::DependenciesProvider {
    PushNotificationLogic::Dependencies push;
    ReviewFlowLogic::Dependencies review;
    const ReviewFlowLogic::Dependencies& reviewFlowDependencies() const override { return review; }
    ProfileLogic::Dependencies profile;
    const ProfileLogic::Dependencies& profileDependencies() const override { return profile; }
    OnboardingLogic::Dependencies onboarding;
    LegalLogic::Dependencies legal;
    const PushNotificationLogic::Dependencies& pushNotificationDependencies() const override { return push; }
    const OnboardingLogic::Dependencies& onboardingDependencies() const override { return onboarding; }
    const LegalLogic::Dependencies& legalDependencies() const override { return legal; }
};

class LogicStore {
public:
    using Store = Vornic::Store<AppState, LogicDependencies>;
    using Status = Mivell::UserNotificationState::AuthorizationStatus;

    // `authorization` is what the platform answers a permission request with
    // ("authorized", "denied", ...); the state starts with `initial`.
    explicit LogicStore(AppState initial = {}, const char* authorization = "authorized",
                        Foundation::Date start = at(9), std::string settingsURLString = "app-settings:")
        : clock(start), recorded(std::make_shared<Recorded>()) {
        // The 1 overwrites a value that is already set. This comes before the notification centre
        // is made, so the answer is in place from the start; the destructor removes it again.
        setenv("ZAVE_NOTIFICATION_AUTHORIZATION", authorization, 1);
        // The notification platform takes its time from the same manual clock as the logic, so due
        // times on both sides can be compared.
        UserNotifications::NotificationClock::set([c = clock] { return c.now(); });
        platform = UserNotifications::UNUserNotificationCenter::make(
            UserNotifications::UNUserNotificationCenter::defaultStorePath());
        // Clears requests that an earlier test may have left under the default store path, so that
        // pending() starts out empty.
        platform->removeAllPendingNotificationRequests();
        // The interceptor shares ownership of the record instead of going through `this`, so it
        // can still write to it whatever the lifetime of the LogicStore.
        auto recordedActions = recorded;
        Vornic::Interceptor recorder = [recordedActions](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
            return [recordedActions, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
                bool outside = false, failing = false;
                {
                    // The lock covers the recording and the matching, and is released before the
                    // action goes on. Running an action can dispatch others, which come back
                    // through here, and the mutex is not recursive, so holding it across `next`
                    // would deadlock.
                    std::lock_guard lock(recordedActions->mutex);
                    // Recorded before the outcome is decided, so actions that are failed or
                    // answered here still show up in all() and the index searches.
                    recordedActions->actions.push_back(action);
                    for (const auto& isOutside : recordedActions->outside) outside = outside || isOutside(*action);
                    for (const auto& isFailing : recordedActions->failing) failing = failing || isFailing(*action);
                }
                // Failing is checked before outside, so a type marked both ways fails.
                if (failing) return tl::unexpected(Foundation::Error("LogicTests", 2, "refused by the test"));
                if (auto named = dynamic_cast<const OutsideAction*>(action.get())) {
                    std::lock_guard lock(recordedActions->mutex);
                    // Entries are tried in the order they were added and the first match answers,
                    // so a second failOutside for the same name has no effect.
                    for (const auto& [name, error] : recordedActions->failingOutside)
                        if (name == named->name) return tl::unexpected(error);
                }
                // Navigation actions and outside types succeed with an empty value and their own
                // code does not run. No navigator is needed, and the logic that dispatched them
                // carries on.
                if (outside || dynamic_cast<const Sardel::Show*>(action.get()) ||
                    dynamic_cast<const Sardel::Hide*>(action.get()) ||
                    dynamic_cast<const Sardel::Navigate*>(action.get()))
                    return std::any();
                return next(action);
            };
        };
        // One provider serves both the push and the onboarding logic, so they agree on the time.
        auto provider = clock.provider();
        auto center = Mivell::UserNotificationCenter::make(platform);
        // The closures below reach the store through `this`, because `store` is assigned only when
        // the constructor has returned. None of them may use it before then.
        store = std::make_unique<Store>(
            std::vector<Vornic::Interceptor>{recorder}, [initial] { return initial; },
            [this, provider, center, settingsURLString](Vornic::DispatchFunction, Store::GetState) {
                auto dependencies = std::make_shared<LogicDependencies>();
                // Starts from the live dependencies and overrides those that a test has to
                // control. A member not assigned below keeps its live behaviour.
                dependencies->push = PushNotificationLogic::Dependencies::live();
                dependencies->push.clock = provider;
                // Gives ID-1, ID-2 and so on, counted per LogicStore, so tests can name the
                // identifiers they expect.
                dependencies->push.newIdentifier = [this] {
                    std::lock_guard lock(recorded->mutex);
                    return "ID-" + std::to_string(++identifiers);
                };
                // The same number is used for each draw until the test changes it, reduced to fit:
                // a drawnIndex of 5 with 3 choices gives 2. The count must not be 0.
                dependencies->push.randomIndex = [this](std::size_t count) { return drawnIndex % count; };
                dependencies->push.showAlert = [](PushNotificationLogic::Alert alert) {
                    return std::make_shared<const QueuedAlert>(std::move(alert));
                };
                dependencies->push.openSystemSettings = [] { return std::make_shared<const OpenedSettings>(); };
                dependencies->profile.openURL = [](Foundation::URL url) {
                    return std::make_shared<const OutsideAction>("OpenURL", url.absoluteString());
                };
                dependencies->profile.openAppStoreReview = [this] {
                    std::lock_guard lock(recorded->mutex);
                    ++storeReviewsOpened;
                };
                dependencies->profile.settingsURLString = settingsURLString;
                // Makes a factory for a named outside action; a new action is built each time the
                // factory is called. The name is kept as a bare pointer, which is fine for the
                // string literals passed here but not for a temporary string. whileOutsideRuns is
                // looked up when the action runs, so a test may set it after construction.
                auto outside = [this](const char* name) {
                    return [this, name] {
                        return std::make_shared<const OutsideAction>(name, "", [this, name] {
                            if (whileOutsideRuns) whileOutsideRuns(name);
                        });
                    };
                };
                auto& review = dependencies->review;
                review.currentRoutableIdentifiers = [this] {
                    std::lock_guard lock(recorded->mutex);
                    return screensOnDisplay;
                };
                review.answerSurvey = [this](Mivell::Models::Review::UserReviewPreference answer) {
                    std::lock_guard lock(recorded->mutex);
                    surveyAnswers.push_back(answer);
                };
                review.openStoreKitReview = [this] {
                    std::lock_guard lock(recorded->mutex);
                    ++nativePromptsRequested;
                };
                // Nothing is scheduled for real. The work is stored with its due time on the
                // manual clock and waits for advance() to reach it.
                review.runOnMainAfter = [this](double seconds, std::function<void()> work) {
                    std::lock_guard lock(recorded->mutex);
                    planned.push_back({clock.now().addingTimeInterval(seconds), std::move(work)});
                };
                review.trackSurveyDisplayed = outside("TrackSurveyDisplayed");
                review.trackAppleRatingPromptDisplayed = outside("TrackAppleRatingPromptDisplayed");
                review.randomIndex = [this](std::size_t count) {
                    std::lock_guard lock(recorded->mutex);
                    // Uses up the front of `draws`, then reduces it to the range. With draws {4,
                    // 1} and 3 choices the answers are 1, 1 and then 0 for as long as the list is
                    // empty.
                    const std::size_t drawn = draws.empty() ? 0 : draws.front();
                    if (!draws.empty()) draws.erase(draws.begin());
                    return drawn % count;
                };
                Mivell::UserNotificationEnvironment env;
                // Reads and writes go through the store itself, so the notification component and
                // the logic see one and the same permission state.
                env.readState = [this] { return store->getState()->mivell.userNotification(); };
                // Waits for the update so that a read straight after it finds the new value. The
                // result is dropped on purpose.
                env.writeState = [this](const Mivell::UserNotificationState& value) {
                    (void)store->dispatch(SetNotificationState(value)).wait();
                };
                env.authorizationOptions = {Mivell::Models::UserNotification::AuthorizationOptions::alert};
                env.registerForRemoteNotifications = [] {};
                dependencies->push.notifications = Mivell::UserNotificationCenterManager::setup(center, std::move(env));
                // No framework here: the request goes to the component itself.
                dependencies->push.askPermission = [manager = dependencies->push.notifications](const Vornic::AnySideEffectContext&) {
                    return manager->askUserForNotificationPermission();
                };
                auto& onboarding = dependencies->onboarding;
                onboarding.clock = provider;
                // Looked up at each call, so a change to legalFacts counts from the next question
                // on, without a new store.
                onboarding.needsTrackingConsent = [this](const AppState&) { return legalFacts.needsTrackingConsent; };
                onboarding.trackOnboardingTosAccepted = [](std::string version) {
                    return std::make_shared<const OutsideAction>("TrackOnboardingTosAccepted", std::move(version));
                };
                // Keeps just the first route as the argument, or an empty text for an empty list.
                // The flag is not recorded.
                onboarding.safeShow = [](std::vector<std::string> routes, bool) {
                    return std::make_shared<const OutsideAction>("SafeShow", routes.empty() ? "" : routes.front());
                };
                onboarding.generateCourseClass = outside("GenerateCourseClassIfNeeded");
                onboarding.loadApp = outside("LoadApp");
                auto& legal = dependencies->legal;
                legal.facts = [this](const AppState&) { return legalFacts; };
                legal.sendPrivacyNoticeUpdate = outside("SendPrivacyNoticeUpdate");
                legal.sendTermsOfServiceUpdate = outside("SendTermsOfServiceUpdate");
                // Records the error's localized description, so a test compares texts and not
                // error values.
                legal.trackLegalUpdateErrorPopup = [](Foundation::Error error) {
                    return std::make_shared<const OutsideAction>("TrackLegalUpdateErrorPopup", error.localizedDescription());
                };
                legal.trackOnboardingTosError = [](Foundation::Error error) {
                    return std::make_shared<const OutsideAction>("TrackOnboardingTosError", error.localizedDescription());
                };
                legal.console = [this](const std::string& line) {
                    std::lock_guard lock(recorded->mutex);
                    consoleLines.push_back(line);
                };
                return dependencies;
            });
    }

    ~LogicStore() {
        // The store goes first, while the members its closures use through `this` still exist.
        // Left to the automatic order, `recorded` and `planned` would be destroyed before it, as
        // they are declared after it.
        store.reset();
        UserNotifications::NotificationClock::reset();
        unsetenv("ZAVE_NOTIFICATION_AUTHORIZATION");
    }

    // Actions of type T are recorded but not run (they belong elsewhere).
    template <class T>
    void treatAsOutside() {
        std::lock_guard lock(recorded->mutex);
        // The cast matches T and types derived from it. The rule counts for actions dispatched
        // from now on, so it has to be set before the dispatch it is meant for.
        recorded->outside.push_back([](const Vornic::Dispatchable& action) { return dynamic_cast<const T*>(&action); });
    }

    // Actions of type T are recorded and fail with the error "refused by the test".
    template <class T>
    void failing() {
        std::lock_guard lock(recorded->mutex);
        // The action's own code is not run. The rule stays for the life of the store, and forget()
        // does not lift it.
        recorded->failing.push_back([](const Vornic::Dispatchable& action) { return dynamic_cast<const T*>(&action); });
    }

    // Dispatches and runs the store until the action is done; answers its outcome.
    template <class A>
    tl::expected<void, Foundation::Error> run(A action) {
        auto dispatched = store->dispatch(std::move(action));
        // The main queue has to be pumped here because the action may need it to finish, and
        // simply blocking would starve it. If the action is still pending afterwards, the
        // expectation fails and the caller gets the "pending" error instead of a crash.
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !dispatched.isPending(); }));
        auto result = dispatched.result();
        if (!result) return tl::unexpected(Foundation::Error("LogicTests", 1, "pending"));
        // Passes the action's own error on. A value that came with success is dropped, so tests
        // read results from the state or the record.
        if (!*result) return tl::unexpected(result->error());
        return {};
    }

    // Runs the main queue until `done` holds (work dispatched without waiting).
    bool settleUntil(const std::function<bool()>& done) { return TestSupport::pumpMainQueueUntil(done); }

    template <class T>
    std::vector<std::shared_ptr<const T>> all() const {
        // Copies the matches under the lock. The shared pointers keep the actions alive, so the
        // result stays usable after forget() or further dispatches.
        std::lock_guard lock(recorded->mutex);
        std::vector<std::shared_ptr<const T>> found;
        for (const auto& action : recorded->actions)
            if (auto typed = std::dynamic_pointer_cast<const T>(action)) found.push_back(typed);
        return found;
    }

    // The position of the first action of type T in the record, or -1.
    template <class T>
    int firstIndex() const {
        // Comparing two positions shows which action was dispatched first. The index counts
        // recorded actions of all types and starts again at 0 after forget().
        std::lock_guard lock(recorded->mutex);
        for (std::size_t i = 0; i < recorded->actions.size(); ++i)
            if (dynamic_cast<const T*>(recorded->actions[i].get())) return static_cast<int>(i);
        return -1;
    }

    // The names of the outside actions in the order they were dispatched.
    std::vector<std::string> outsideNames() const {
        std::vector<std::string> names;
        // Takes no lock itself, since all() does and the mutex cannot be locked twice by one
        // thread.
        for (const auto& action : all<OutsideAction>()) names.push_back(action->name);
        return names;
    }

    // The position of the first outside action named `name` in the record, or -1.
    int outsideIndex(const std::string& name) const {
        std::lock_guard lock(recorded->mutex);
        for (std::size_t i = 0; i < recorded->actions.size(); ++i)
            if (auto named = dynamic_cast<const OutsideAction*>(recorded->actions[i].get()); named && named->name == name)
                return static_cast<int>(i);
        return -1;
    }

    // Outside actions named `name` fail with `error`.
    void failOutside(std::string name, Foundation::Error error) {
        std::lock_guard lock(recorded->mutex);
        recorded->failingOutside.emplace_back(std::move(name), std::move(error));
    }

    // Empties the record so that a test can look at a later phase alone. Rules for outside and
    // failing actions, planned work and the other counters stay.
    void forget() {
        std::lock_guard lock(recorded->mutex);
        recorded->actions.clear();
    }

    std::vector<std::shared_ptr<const UserNotifications::UNNotificationRequest>> pending() const {
        std::vector<std::shared_ptr<const UserNotifications::UNNotificationRequest>> requests;
        // The callback fills a local variable by reference, so this relies on the centre calling
        // it before the function returns.
        platform->getPendingNotificationRequests([&](auto list) { requests = std::move(list); });
        return requests;
    }

    std::shared_ptr<const AppState> state() const { return store->getState(); }

    ManualClock clock;
    // Read by the push logic's random draw; the review logic takes its draws from `draws` instead.
    std::size_t drawnIndex = 0;
    // What the framework's legal slice says; set before dispatching.
    LegalLogic::LegalFacts legalFacts;
    std::vector<std::string> consoleLines;
    // Counts requests to open the store's review page made by the profile logic. Native prompts
    // asked for by the review logic are counted apart, in nativePromptsRequested.
    int storeReviewsOpened = 0;
    // Read by the review actions as the screens on display.
    std::vector<std::string> screensOnDisplay;
    std::vector<Mivell::Models::Review::UserReviewPreference> surveyAnswers;
    int nativePromptsRequested = 0;
    // The review's random draws, in order (0 once used up).
    std::vector<std::size_t> draws;

    // Work planned on the main queue for later, by due time.
    std::size_t plannedCount() const {
        std::lock_guard lock(recorded->mutex);
        return planned.size();
    }
    // Moves the clock on by `seconds` and runs the planned work that falls due.
    void advance(double seconds) {
        // The clock moves first, so due work that asks for the time sees the new one. The
        // comparison below includes work due at exactly this moment.
        clock.set(clock.now().addingTimeInterval(seconds));
        std::vector<std::function<void()>> due;
        {
            // Due work is taken out under the lock but run after it is released, because it may
            // plan more work, which locks the same mutex.
            std::lock_guard lock(recorded->mutex);
            for (auto it = planned.begin(); it != planned.end();) {
                if (it->first <= clock.now()) {
                    due.push_back(std::move(it->second));
                    it = planned.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Runs in the order the work was planned, even where due times differ. Work planned during
        // this loop waits for the next advance(), even with a delay of 0.
        for (auto& work : due) work();
    }

    void setScreens(std::vector<std::string> screens) {
        // Takes the lock because the review logic reads the list under it; use this instead of
        // assigning the field while actions are running.
        std::lock_guard lock(recorded->mutex);
        screensOnDisplay = std::move(screens);
    }
    // Runs inside each outside action made by a factory, with its name.
    std::function<void(const std::string&)> whileOutsideRuns;
    std::shared_ptr<UserNotifications::UNUserNotificationCenter> platform;
    std::unique_ptr<Store> store;

private:
    // Kept in a block of its own behind a shared pointer, so the interceptor can own it too. The
    // mutex also guards `planned`, `identifiers` and the review fields outside the block.
    struct Recorded {
        std::mutex mutex;
        std::vector<Vornic::DispatchablePtr> actions;
        std::vector<std::function<bool(const Vornic::Dispatchable&)>> outside;
        std::vector<std::function<bool(const Vornic::Dispatchable&)>> failing;
        std::vector<std::pair<std::string, Foundation::Error>> failingOutside;
    };
    std::vector<std::pair<Foundation::Date, std::function<void()>>> planned;
    std::shared_ptr<Recorded> recorded;
    int identifiers = 0;
};

} // namespace LogicTests
