#pragma once

#include "App/State/AppState.hpp"
#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// From the welcome screen to the first course: the terms, the privacy banner,
// the coach, the chat's questions one after another, going back to an earlier
// question, and passing the onboarding.
namespace OnboardingLogic {

using OnboardingState = Models::OnboardingData::OnboardingState;

inline constexpr const char* errorDomain = "OnboardingLogic";
enum ErrorCode { invalidName = 1, invalidBirthYear = 2, notSetUp = 3 };

// The longest name kept, in characters.
inline constexpr std::size_t maximumNameLength = 50;
// The earliest birth year accepted; the latest is the current year.
inline constexpr std::int64_t earliestBirthYear = 1900;

// The name as stored: without surrounding white space and cut to
// maximumNameLength characters; none when nothing is left.
std::optional<std::string> normalisedName(std::string_view name);
// Whether `year` lies in earliestBirthYear ... `currentYear`.
bool isValidBirthYear(std::int64_t year, std::int64_t currentYear);
// The current year of the live clock and calendar.
std::int64_t currentYear(const Oclund::TimeProvider& clock = Oclund::TimeProvider::live());

// What the onboarding's side effects need besides the store.
struct Dependencies {
    Oclund::TimeProvider clock = Oclund::TimeProvider::live();
    // The framework's check whether the tracking consent is still to be asked.
    std::function<bool(const AppState&)> needsTrackingConsent;
    // The analytics action for the accepted terms with their version.
    std::function<Vornic::DispatchablePtr(std::string tosVersion)> trackOnboardingTosAccepted;
    // Shows the routes unless they are already shown.
    std::function<Vornic::DispatchablePtr(std::vector<std::string> routes, bool animated)> safeShow;
    // Generates the first class of the current course (no level change, no duration).
    std::function<Vornic::DispatchablePtr()> generateCourseClass;
    // Loads the main app.
    std::function<Vornic::DispatchablePtr()> loadApp;

    // The live clock; the rest is the app's to set.
    static Dependencies live();
};

struct DependenciesProvider {
    virtual ~DependenciesProvider() = default;
    virtual const Dependencies& onboardingDependencies() const = 0;
};

const Dependencies& dependencies(const Vornic::AnySideEffectContext& context);

// --- Side effects -----------------------------------------------------------

struct GoToOnboarding final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Sends the acceptance, tracks it and shows the coach picker (after the
// privacy banner when consent is missing). Always succeeds.
struct AcceptTosAndGoToOnboardingPickCoach final : Vornic::ReturningSideEffect<void> {
    explicit AcceptTosAndGoToOnboardingPickCoach(std::string tosVersion) : tosVersion(std::move(tosVersion)) {}
    std::string tosVersion;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// The privacy banner when consent is missing, with `completion` for when it is
// done; otherwise `completion` at once.
struct ShowPrivacyBannerIfNeeded final : Vornic::ReturningSideEffect<void> {
    explicit ShowPrivacyBannerIfNeeded(std::function<void()> completion) : completion(std::move(completion)) {}
    std::function<void()> completion;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct GoToOnboardingPickCoach final : Vornic::ReturningSideEffect<void> {
    explicit GoToOnboardingPickCoach(bool animated) : animated(animated) {}
    bool animated;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Shows the chat at the current step.
struct GoToOnboardingChat final : Vornic::ReturningSideEffect<void> {
    explicit GoToOnboardingChat(bool animated) : animated(animated) {}
    bool animated;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Each confirmation stores its answer, then shows the chat again. A name with
// nothing but white space and a birth year out of range are refused.

struct ConfirmName final : Vornic::ReturningSideEffect<void> {
    explicit ConfirmName(std::string name) : name(std::move(name)) {}
    std::string name;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct ConfirmGenderSelection final : Vornic::ReturningSideEffect<void> {
    explicit ConfirmGenderSelection(Models::OnboardingData::Gender gender) : gender(gender) {}
    Models::OnboardingData::Gender gender;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct ConfirmBirthYearSelection final : Vornic::ReturningSideEffect<void> {
    explicit ConfirmBirthYearSelection(std::int64_t birthYear) : birthYear(birthYear) {}
    std::int64_t birthYear;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct ConfirmExperienceLevel final : Vornic::ReturningSideEffect<void> {
    explicit ConfirmExperienceLevel(Models::UserLevel level) : level(level) {}
    Models::UserLevel level;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct ConfirmClassAttended final : Vornic::ReturningSideEffect<void> {
    explicit ConfirmClassAttended(bool classAttended) : classAttended(classAttended) {}
    bool classAttended;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct ConfirmCourseSelection final : Vornic::ReturningSideEffect<void> {
    explicit ConfirmCourseSelection(Models::ContentID courseId) : courseId(std::move(courseId)) {}
    Models::ContentID courseId;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct ConfirmClassDuration final : Vornic::ReturningSideEffect<void> {
    explicit ConfirmClassDuration(Models::ClassDuration classDuration) : classDuration(classDuration) {}
    Models::ClassDuration classDuration;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Asks whether to go back to `state`; the confirmation goes there.
struct AskToResetOnboarding final : Vornic::ReturningSideEffect<void> {
    explicit AskToResetOnboarding(OnboardingState state) : state(state) {}
    OnboardingState state;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Clears the answers after `onboardingState` and asks its question again.
struct GoToState final : Vornic::ReturningSideEffect<void> {
    explicit GoToState(OnboardingState onboardingState) : onboardingState(onboardingState) {}
    OnboardingState onboardingState;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Passes the onboarding when every required answer is there: the first
// course, the user level, its first class, the reminders, then the main app.
struct PassOnboarding final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// --- State updaters ---------------------------------------------------------

// Chooses the coach; choosing the one already chosen keeps it.
struct SelectCoach final : Vornic::StateUpdater<AppState> {
    SelectCoach(std::optional<Models::Coach> coach, Models::CoachChangeScreen triggerScreen)
        : coach(coach), triggerScreen(triggerScreen) {}
    std::optional<Models::Coach> coach;
    Models::CoachChangeScreen triggerScreen;
    void updateState(AppState& state) const override;
};

// Stores the name as normalisedName gives it; a refused name changes nothing.
struct SetName final : Vornic::StateUpdater<AppState> {
    explicit SetName(std::string name) : name(std::move(name)) {}
    std::string name;
    void updateState(AppState& state) const override;
};

struct SetGender final : Vornic::StateUpdater<AppState> {
    explicit SetGender(Models::OnboardingData::Gender gender) : gender(gender) {}
    Models::OnboardingData::Gender gender;
    void updateState(AppState& state) const override;
};

// An absent year clears it; a year out of range changes nothing.
struct SetBirthYear final : Vornic::StateUpdater<AppState> {
    explicit SetBirthYear(std::optional<std::int64_t> birthYear, std::int64_t currentYear = OnboardingLogic::currentYear())
        : birthYear(birthYear), latestYear(currentYear) {}
    std::optional<std::int64_t> birthYear;
    std::int64_t latestYear;
    void updateState(AppState& state) const override;
};

struct SetExperienceLevel final : Vornic::StateUpdater<AppState> {
    explicit SetExperienceLevel(Models::UserLevel level) : level(level) {}
    Models::UserLevel level;
    void updateState(AppState& state) const override;
};

struct SetClassAttended final : Vornic::StateUpdater<AppState> {
    explicit SetClassAttended(bool classAttended) : classAttended(classAttended) {}
    bool classAttended;
    void updateState(AppState& state) const override;
};

struct SelectCourse final : Vornic::StateUpdater<AppState> {
    explicit SelectCourse(Models::ContentID courseId) : courseId(std::move(courseId)) {}
    Models::ContentID courseId;
    void updateState(AppState& state) const override;
};

struct SetClassDuration final : Vornic::StateUpdater<AppState> {
    explicit SetClassDuration(Models::ClassDuration classDuration) : classDuration(classDuration) {}
    Models::ClassDuration classDuration;
    void updateState(AppState& state) const override;
};

// Keeps the answers up to `onboardingState` and clears the rest.
struct ResetOnboarding final : Vornic::StateUpdater<AppState> {
    explicit ResetOnboarding(OnboardingState onboardingState) : onboardingState(onboardingState) {}
    OnboardingState onboardingState;
    void updateState(AppState& state) const override;
};

struct SetOnboardingPassed final : Vornic::StateUpdater<AppState> {
    void updateState(AppState& state) const override;
};

// Starts the chosen course; a stored run of it that was finished starts anew.
struct CreateFirstCourse final : Vornic::StateUpdater<AppState> {
    void updateState(AppState& state) const override;
};

} // namespace OnboardingLogic
