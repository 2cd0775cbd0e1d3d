/*
 * Builds the tasks that keep the user's properties in the tracking client current. Some tasks
 * compare the state before and after a change, others follow one type of action and may read the
 * properties already held, as the counters do. Either way a task ends in a function that returns a
 * dictionary of the properties to update, and that dictionary is empty when there is nothing to
 * give. The full list is built once and shared, and the shorter list of state-change tasks is
 * built anew for its caller.
 */
#include "App/Metrics/UserInfo.hpp"

#include "App/Logic/ClassFeedback/ClassFeedbackLogic.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/Review/ReviewFlowLogic.hpp"
#include "App/Logic/Shell/LoadingLogic.hpp"
#include "App/Metrics/Metrics.hpp"
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"

#include <cmath>

namespace Metrics {

// Scales to hundredths, rounds, and scales back: 1.237 becomes 123.7, then 124, then 1.24.
double roundedUserLevel(double level) { return std::round(level * 100) / 100; }

long long incrementedCounter(const Tavlo::TavloDictionary& current, const std::string& key) {
    auto found = current.find(key);
    // The first counted event finds no entry, so counting starts at 1 rather than 0.
    if (found == current.end()) return 1;
    const auto* number = found->second.toJSONValue().intValue();
    return number ? *number + 1 : 1;
}

bool mayShareProfileProperties(const AppState& state) {
    const auto& trackers = state.mivell.legal().trackingConsent.trackers;
    // With no tracker registered nothing has been refused; without this line the loop would be
    // skipped and the answer would be false.
    if (trackers.empty()) return true;
    // One tracker that is not denied is enough: a denied one beside one in another state gives
    // true, two denied ones give false.
    for (const auto& tracker : trackers)
        if (tracker.consent != Mivell::TrackingConsentState::TrackerConsent::denied) return true;
    return false;
}

namespace UserInfo {

namespace {

using Task = Mivell::UpdateUserInfoWithStateChange<AppState>;

// Adapts two plain functions to the task's longer signatures: the condition sees both states,
// while the properties are computed from the new state alone.
std::shared_ptr<Mivell::AnyTrackingTask> task(std::function<bool(const AppState&, const AppState&)> shouldExecute,
                                              std::function<Tavlo::TavloDictionary(const AppState&)> properties) {
    return std::make_shared<Task>(
        std::move(shouldExecute),
        [properties = std::move(properties)](const AppState&, const AppState& next, const Vornic::Dispatchable&,
                                             const Tavlo::TavloDictionary&) { return properties(next); });
}

// A profile property is left out of the update while the user refuses tracking.
Tavlo::TavloDictionary profileProperty(const AppState& state, const std::string& key, Tavlo::TavloValue value) {
    // Consent is read from the state when the properties are computed, not when the task is built.
    // The tasks using this run on a change of their own field, so a later change of consent alone
    // does not trigger them.
    if (!mayShareProfileProperties(state)) return {};
    return {{key, std::move(value)}};
}

// New properties after each `A`, from the current ones.
template <class A>
std::shared_ptr<Mivell::AnyTrackingTask> onAction(
    std::function<Tavlo::TavloDictionary(const AppState&, const A&, const Tavlo::TavloDictionary&)> properties) {
    return std::make_shared<Mivell::UpdateUserInfo<AppState, A>>(
        nullptr, [properties = std::move(properties)](const AppState&, const AppState& next, const A& action,
                                                      const Tavlo::TavloDictionary& current) {
            return properties(next, action, current);
        });
}

// A task that raises the number under `key` by one after each `A`: a held 4 gives 5. The key is
// moved into the lambda because the task outlives this call.
template <class A>
std::shared_ptr<Mivell::AnyTrackingTask> counter(std::string key) {
    return onAction<A>([key = std::move(key)](const AppState&, const A&, const Tavlo::TavloDictionary& current) {
        return Tavlo::TavloDictionary{{key, incrementedCounter(current, key)}};
    });
}

// Declared ahead because the public function below uses them before their definitions. Both
// unnamed namespace blocks in this source are the same namespace, so the declarations and
// definitions match.
std::shared_ptr<Mivell::AnyTrackingTask> levelChange();
std::shared_ptr<Mivell::AnyTrackingTask> genderChange();
std::shared_ptr<Mivell::AnyTrackingTask> birthYearChange();

} // namespace

// The full task list contains tasks for these same three changes, so a caller registering both
// lists would have each of them twice.
std::vector<std::shared_ptr<Mivell::AnyTrackingTask>> stateChangeTrackingTasks() {
    return {levelChange(), genderChange(), birthYearChange()};
}

namespace {

std::shared_ptr<Mivell::AnyTrackingTask> levelChange() {
    // The comparison uses unrounded levels, so a move from 1.231 to 1.232 meets the condition
    // although both are sent as 1.23.
    return task([](const AppState& p, const AppState& n) { return p.userData.userLevel != n.userData.userLevel; },
             [](const AppState& n) {
                 return Tavlo::TavloDictionary{{"user_level", roundedUserLevel(n.userData.userLevel)}};
             });
}

std::shared_ptr<Mivell::AnyTrackingTask> genderChange() {
    return task([](const AppState& p, const AppState& n) {
                 return p.userData.onboarding.gender != n.userData.onboarding.gender;
             },
             [](const AppState& n) {
                 const auto& gender = n.userData.onboarding.gender;
                 // A missing gender is given as "-", so clearing the answer replaces the earlier
                 // value instead of leaving it in place.
                 return profileProperty(n, "gender", gender ? std::string(Models::toString(*gender)) : std::string("-"));
             });
}

std::shared_ptr<Mivell::AnyTrackingTask> birthYearChange() {
    return task([](const AppState& p, const AppState& n) {
                 return p.userData.onboarding.birthYear != n.userData.onboarding.birthYear;
             },
             [](const AppState& n) {
                 // A missing birth year is given as 0, for the same reason as the dash for gender.
                 return profileProperty(n, "birthyear",
                                        static_cast<long long>(n.userData.onboarding.birthYear.value_or(0)));
             });
}

// The level at every load of the app, even when it did not change, unless the
// tracking client holds that very value already: at the end of the onboarding
// the level's change was sent a moment before the onboarding loads the app,
// and it would go out twice.
class LaunchLevel final : public Mivell::AnyDispatchableTrackingTask {
public:
    // Wraps an ordinary action task so that only the condition needs changing. The cast has to
    // succeed, since the methods below call through `update_` unconditionally.
    LaunchLevel()
        : update_(std::dynamic_pointer_cast<const Mivell::AnyDispatchableTrackingTask>(onAction<LoadingLogic::LoadApp>(
              [](const AppState& next, const LoadingLogic::LoadApp&, const Tavlo::TavloDictionary&) {
                  return Tavlo::TavloDictionary{{"user_level", roundedUserLevel(next.userData.userLevel)}};
              }))) {}

    // Reporting the wrapped task's type ties this one to the same action, the loading of the app.
    const std::string& dispatchableType() const override { return update_->dispatchableType(); }
    bool shouldExecute(const Mivell::ExecutionContext& context, const Vornic::AnyState& previous,
                       const Vornic::AnyState& next, const Vornic::Dispatchable& dispatchable) const override {
        // Rounded exactly as when it is sent; a raw 1.2345 would never match a held 1.23.
        const double level = roundedUserLevel(Mivell::detail::typedState<AppState>(next).userData.userLevel);
        const auto held = context.tavlo->userInfoTavloValue();
        if (auto found = held.find("user_level"); found != held.end()) {
            // A whole level may come back from the client as an integer.
            const auto value = found->second.toJSONValue();
            const double* real = value.doubleValue();
            const std::int64_t* whole = value.intValue();
            // Exact equality is enough, because equal levels go through the same rounding and give
            // the same double.
            if ((real && *real == level) || (whole && static_cast<double>(*whole) == level)) return false;
        }
        // No value is held, or a different one, so the wrapped task decides.
        return update_->shouldExecute(context, previous, next, dispatchable);
    }
    void execute(const Mivell::ExecutionContext& context, const Vornic::AnyState& previous,
                 const Vornic::AnyState& next, const Vornic::Dispatchable& dispatchable) const override {
        // The held value is not checked again here, so skipping a repeated level depends on
        // `shouldExecute` being asked first.
        update_->execute(context, previous, next, dispatchable);
    }

private:
    std::shared_ptr<const Mivell::AnyDispatchableTrackingTask> update_;
};

std::shared_ptr<Mivell::AnyTrackingTask> launchLevel() { return std::make_shared<LaunchLevel>(); }

// Both review prompt actions count under one key, so that number is the total of the two. The
// level has two tasks, one for loading the app and one for changes.
std::vector<std::shared_ptr<Mivell::AnyTrackingTask>> allTasks() {
    using Feedback = ClassFeedbackLogic::CompleteClassFeedback;
    // The free-text name is never sent, so no task follows it.
    return {
        launchLevel(),
        levelChange(),
        counter<LiveLogic::GoToLiveView>("classes_started_count"),
        onAction<Feedback>([](const AppState&, const Feedback& action, const Tavlo::TavloDictionary& current) {
            // The time properties build on those already held, so the current dictionary is passed
            // along with the time reached and whether the class was left unfinished.
            const auto& context = action.feedbackContext;
            return classTimeProperties(current, context.maxTimeReached,
                                       context.classQuitType == LiveLogic::ClassQuitType::unfinished);
        }),
        counter<CourseMetrics::TrackCourseCompleted>("course_completed_count"),
        counter<ReviewFlowLogic::ShowDirectPrompt>("review_prompt_displayed_count"),
        counter<ReviewFlowLogic::ShowReviewQuestionIfPossible>("review_prompt_displayed_count"),
        onAction<Mivell::Review::AnswerSurvey>(
            [](const AppState& next, const Mivell::Review::AnswerSurvey&, const Tavlo::TavloDictionary&) {
                using Preference = Mivell::ReviewState::UserPreference;
                // Read from the state after the answer, not from the action; a preference that is
                // neither like nor dislike gives "-".
                const auto preference = next.mivell.review().userPreference;
                return Tavlo::TavloDictionary{
                    {"review_status", std::string(preference == Preference::like      ? "liker"
                                                  : preference == Preference::dislike ? "disliker"
                                                                                      : "-")}};
            }),
        counter<ProfileLogic::LeaveReview>("sent_to_app_store_count"),
        genderChange(),
        birthYearChange(),
        onAction<OnboardingLogic::SetExperienceLevel>(
            [](const AppState& next, const OnboardingLogic::SetExperienceLevel&, const Tavlo::TavloDictionary&) {
                const auto& settings = next.mivell.remoteConfiguration().remoteConfiguration;
                // The recommended length depends on the remote configuration, so without one no
                // property is given.
                if (!settings) return Tavlo::TavloDictionary{};
                return Tavlo::TavloDictionary{
                    {"class_length_recommended",
                     recommendedClassLength(settings->recommendedOnboardingDuration, next.userData.onboarding.level)}};
            }),
    };
}

} // namespace

const std::vector<std::shared_ptr<Mivell::AnyTrackingTask>>& trackingTasks() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls share the same tasks.
    static const auto tasks = allTasks();
    return tasks;
}

} // namespace UserInfo

} // namespace Metrics
