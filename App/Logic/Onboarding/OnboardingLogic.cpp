/*
 * Runs the onboarding as dispatched actions: side effects check input, dispatch state updaters and
 * navigate, while the updaters alone write the answers into AppState. Each confirmation stores its
 * answer first and then reopens the chat, which takes its step from the stored state. Going back
 * clears later answers through ResetOnboarding. Passing relies on order, because
 * SetOnboardingPassed must set the flag before CreateFirstCourse and the remaining steps act on
 * it. App-specific actions come from the Dependencies record, and an unset one ends its chain with
 * a notSetUp error.
 */
#include "App/Logic/Onboarding/OnboardingLogic.hpp"

#include "App/Logic/Legal/LegalLogic.hpp"
#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Logic/Shell/Screen.hpp"
#include "App/Logic/Support/Awaiting.hpp"
#include "App/Logic/UserLevelLogic.hpp"
#include "App/Resources/Localizable.hpp"
#include "Platform/Foundation/Values/Text.hpp"
#include "Platform/Sardel/Navigation.hpp"

namespace OnboardingLogic {

namespace {

using LogicSupport::waitFor;

Foundation::Error failure(ErrorCode code, std::string what) { return Foundation::Error(errorDomain, code, std::move(what)); }

tl::expected<Vornic::DispatchablePtr, Foundation::Error> made(const std::function<Vornic::DispatchablePtr()>& factory,
                                                               const char* what) {
    // Calling an empty std::function would throw, so a missing factory becomes an ordinary error
    // that names what is absent.
    if (!factory) return tl::unexpected(failure(notSetUp, std::string(what) + " is not set up"));
    return factory();
}

// Waits for the updater before showing the chat, because GoToOnboardingChat reads the step from
// the state. If the update fails, its error is returned and the chat is not shown.
template <class Updater>
tl::expected<void, Foundation::Error> storeAndShowChat(const Vornic::AnySideEffectContext& context, Updater updater) {
    if (auto r = waitFor(context.dispatch(std::move(updater))); !r) return r;
    return waitFor(context.dispatch(GoToOnboardingChat(true)));
}

// Matches six ASCII characters only. Bytes of a multi-byte UTF-8 character are never equal to
// these, so trimming cannot split one.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

std::optional<std::string> normalisedName(std::string_view name) {
    const std::string text = Foundation::Text::wellFormed(name);
    // The kept text is the half-open range from first to last. For two spaces, "Ana" and one
    // space, the size is 6, first stops at 2 and last at 5, so substr(2, 3) gives "Ana".
    std::size_t first = 0, last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    // With blank or empty text, first runs up to last and nothing is left to keep.
    if (first == last) return std::nullopt;
    std::string trimmed = text.substr(first, last - first);
    // Length is counted in graphemes, not bytes, so an accented letter or an emoji counts once and
    // is not cut in half. Trimming comes first, so leading blanks do not use up the limit.
    if (Foundation::Text::graphemeCount(trimmed) > maximumNameLength)
        trimmed = Foundation::Text::graphemeSubstring(trimmed, 0, maximumNameLength);
    return trimmed;
}

// Both ends are inclusive: 1900 passes and 1899 does not, and latestYear itself is accepted.
bool isValidBirthYear(std::int64_t year, std::int64_t latestYear) {
    return year >= earliestBirthYear && year <= latestYear;
}

std::int64_t currentYear(const Oclund::TimeProvider& clock) {
    return clock.calendar().component(Foundation::Calendar::Component::year, clock.time());
}

Dependencies Dependencies::live() { return Dependencies{}; }

const Dependencies& dependencies(const Vornic::AnySideEffectContext& context) {
    if (auto provider = std::dynamic_pointer_cast<DependenciesProvider>(context.anyDependencies()))
        return provider->onboardingDependencies();
    // This fallback has a working clock but empty callbacks, so actions that need one of them
    // return notSetUp when no provider exists.
    static const Dependencies live = Dependencies::live();
    return live;
}

tl::expected<void, Foundation::Error> GoToOnboarding::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return waitFor(context.dispatch(Sardel::Navigate({routeId(Screen::onboarding)}, false)));
}

tl::expected<void, Foundation::Error> AcceptTosAndGoToOnboardingPickCoach::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    const auto& deps = dependencies(context);
    // Any failure ends the chain here; the action itself succeeds.
    [&]() -> tl::expected<void, Foundation::Error> {
        if (auto r = waitFor(context.dispatch(LegalLogic::SendLegalUpdate())); !r) return r;
        // Checked only after the legal update has gone out, so a missing tracker stops the banner
        // and the coach picker but does not hold back the acceptance.
        if (!deps.trackOnboardingTosAccepted) return tl::unexpected(failure(notSetUp, "The tracking is not set up"));
        if (auto r = waitFor(context.dispatch(deps.trackOnboardingTosAccepted(tosVersion))); !r) return r;
        // The context is captured by value because the completion may run after this side effect
        // has returned. The coach picker is dispatched from there without being waited for.
        return waitFor(context.dispatch(ShowPrivacyBannerIfNeeded([context] { context.dispatch(GoToOnboardingPickCoach(true)); })));
    }();
    return {};
}

tl::expected<void, Foundation::Error> ShowPrivacyBannerIfNeeded::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    const auto& deps = dependencies(context);
    if (!deps.needsTrackingConsent) return tl::unexpected(failure(notSetUp, "The consent check is not set up"));
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    if (deps.needsTrackingConsent(*state)) {
        // Not waited for: this action returns while the banner may still be on screen, and the
        // completion travels with the Show action.
        context.dispatch(Sardel::Show("TrackingConsentScreen.banner", true, completion));
    } else if (completion) {
        // Without a banner the completion runs synchronously, before this action returns. An empty
        // completion is allowed and skipped.
        completion();
    }
    return {};
}

tl::expected<void, Foundation::Error> GoToOnboardingPickCoach::sideEffect(const Vornic::AnySideEffectContext& context) const {
    const auto& deps = dependencies(context);
    if (!deps.safeShow) return tl::unexpected(failure(notSetUp, "The navigation is not set up"));
    return waitFor(context.dispatch(deps.safeShow({routeId(Screen::onboardingPickCoach)}, animated)));
}

tl::expected<void, Foundation::Error> GoToOnboardingChat::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // The state is read when this action runs, so an answer must already be stored for the chat to
    // open at the step after it.
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    return waitFor(context.dispatch(
        Sardel::Show(routeId(Screen::onboardingChat), animated, state->userData.onboarding.onboardingState())));
}

tl::expected<void, Foundation::Error> ConfirmName::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // Only tests that something remains. The raw name is passed on, and SetName applies the same
    // normalisation when storing it.
    if (!normalisedName(name)) return tl::unexpected(failure(invalidName, "A name needs at least one visible character"));
    return storeAndShowChat(context, SetName(name));
}

tl::expected<void, Foundation::Error> ConfirmGenderSelection::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return storeAndShowChat(context, SetGender(gender));
}

tl::expected<void, Foundation::Error> ConfirmBirthYearSelection::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    // The year is read once and handed to SetBirthYear, so the check and the updater use the same
    // limit, taken from the injected clock and not from the updater's live default.
    const auto latest = currentYear(dependencies(context).clock);
    if (!isValidBirthYear(birthYear, latest))
        return tl::unexpected(failure(invalidBirthYear, "The birth year " + std::to_string(birthYear) + " is not between " +
                                                            std::to_string(earliestBirthYear) + " and " +
                                                            std::to_string(latest)));
    return storeAndShowChat(context, SetBirthYear(birthYear, latest));
}

tl::expected<void, Foundation::Error> ConfirmExperienceLevel::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return storeAndShowChat(context, SetExperienceLevel(level));
}

tl::expected<void, Foundation::Error> ConfirmClassAttended::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return storeAndShowChat(context, SetClassAttended(classAttended));
}

tl::expected<void, Foundation::Error> ConfirmCourseSelection::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return storeAndShowChat(context, SelectCourse(courseId));
}

tl::expected<void, Foundation::Error> ConfirmClassDuration::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return storeAndShowChat(context, SetClassDuration(classDuration));
}

tl::expected<void, Foundation::Error> AskToResetOnboarding::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // The alert presenter belongs to the push notification dependencies, not to this namespace's
    // own record.
    const auto& alerts = PushNotificationLogic::dependencies(context);
    if (!alerts.showAlert) return tl::unexpected(failure(notSetUp, "No alert presenter is set up"));
    // A local copy lets the button handler capture the value and not this action, which may be
    // gone by the time the user taps.
    const auto target = state;
    PushNotificationLogic::Alert alert{
        Localizable::ResetOnboarding::alertTitle(),
        Localizable::ResetOnboarding::alertMessage(),
        {{Localizable::GenericAlert::cancel(), PushNotificationLogic::Alert::Style::cancel, {}},
         {Localizable::GenericAlert::ok(), PushNotificationLogic::Alert::Style::defaultStyle,
          [context, target] { context.dispatch(GoToState(target)); }}}};
    return waitFor(context.dispatch(alerts.showAlert(std::move(alert))));
}

tl::expected<void, Foundation::Error> GoToState::sideEffect(const Vornic::AnySideEffectContext& context) const {
    if (auto r = waitFor(context.dispatch(ResetOnboarding(onboardingState))); !r) return r;
    // Going back to the very start only clears the answers; the chat is not opened and the action
    // succeeds.
    if (onboardingState == OnboardingState::toBeStarted) return {};
    return waitFor(context.dispatch(GoToOnboardingChat(false)));
}

tl::expected<void, Foundation::Error> PassOnboarding::sideEffect(const Vornic::AnySideEffectContext& context) const {
    if (auto r = waitFor(context.dispatch(SetOnboardingPassed())); !r) return r;
    if (auto r = waitFor(context.dispatch(CreateFirstCourse())); !r) return r;
    // The updaters change nothing when an answer is missing and report no error, so the flag is
    // read back here. An incomplete onboarding ends quietly with success, before any of the later
    // steps.
    if (!Vornic::stateAs<AppState>(context.getAnyState())->userData.onboarding.passed) return {};
    const auto& deps = dependencies(context);
    if (auto r = waitFor(context.dispatch(UserLevelLogic::InitializeUserLevel())); !r) return r;
    // A missing factory shows up only at this point; the passed flag, the first course and the
    // user level set before it stay in place.
    auto generate = made(deps.generateCourseClass, "The class generation");
    if (!generate) return tl::unexpected(generate.error());
    if (auto r = waitFor(context.dispatch(*generate)); !r) return r;
    if (auto r = waitFor(context.dispatch(RemindersLogic::InitializeReminderPreferences())); !r) return r;
    auto load = made(deps.loadApp, "The app loading");
    if (!load) return tl::unexpected(load.error());
    return waitFor(context.dispatch(*load));
}

void SelectCoach::updateState(AppState& state) const { state.userData.onboarding.chosenCoach = coach; }

void SetName::updateState(AppState& state) const {
    if (auto kept = normalisedName(name)) state.userData.onboarding.name = std::move(*kept);
}

void SetGender::updateState(AppState& state) const { state.userData.onboarding.gender = gender; }

void SetBirthYear::updateState(AppState& state) const {
    // An empty optional skips the range check and reaches the assignment, which clears the stored
    // year.
    if (birthYear && !isValidBirthYear(*birthYear, latestYear)) return;
    state.userData.onboarding.birthYear = birthYear;
}

void SetExperienceLevel::updateState(AppState& state) const { state.userData.onboarding.level = level; }

void SetClassAttended::updateState(AppState& state) const { state.userData.onboarding.classAttended = classAttended; }

void SelectCourse::updateState(AppState& state) const {
    // The flag and the focus id are set together; ResetOnboarding clears both and
    // SetOnboardingPassed requires both.
    state.userData.onboarding.coursePicked = true;
    state.userData.courses.mutate().currentCourseFocusId = courseId;
}

void SetClassDuration::updateState(AppState& state) const { state.userData.onboarding.classDuration = classDuration; }

void ResetOnboarding::updateState(AppState& state) const {
    auto& data = state.userData.onboarding;
    // Compares raw values, so it relies on them rising in the order of the questions. Going back
    // to nameSet then keeps the coach and the name and clears everything from the gender on.
    const auto keeps = [this](OnboardingState step) { return Models::rawValue(onboardingState) >= Models::rawValue(step); };
    data.passed = false;
    if (!keeps(OnboardingState::coachSelected)) data.chosenCoach.reset();
    if (!keeps(OnboardingState::nameSet)) data.name.reset();
    if (!keeps(OnboardingState::genderSet)) data.gender.reset();
    if (!keeps(OnboardingState::birthYearSet)) data.birthYear.reset();
    if (!keeps(OnboardingState::experienceSet)) data.level.reset();
    if (!keeps(OnboardingState::classAttendedSet)) data.classAttended.reset();
    if (!keeps(OnboardingState::coursePicked)) {
        data.coursePicked = false;
        // Looks through the read-only access first and calls mutate() only when there is a focus
        // id to clear. Started and completed courses are left alone.
        if (state.userData.courses->currentCourseFocusId) state.userData.courses.mutate().currentCourseFocusId.reset();
    }
    if (!keeps(OnboardingState::classDurationSet)) data.classDuration.reset();
}

void SetOnboardingPassed::updateState(AppState& state) const {
    auto& data = state.userData.onboarding;
    // Gender and birth year are not required. classAttended is an optional, so the test is whether
    // it was answered, and an answer of false counts. The flag is only ever raised here;
    // ResetOnboarding lowers it.
    if (state.userData.courses->currentCourseFocusId && data.classDuration && data.level && data.chosenCoach &&
        data.name && data.classAttended && data.coursePicked)
        data.passed = true;
}

void CreateFirstCourse::updateState(AppState& state) const {
    const auto& data = state.userData.onboarding;
    // The focus id and the duration are dereferenced below, so both must be present; without the
    // passed flag no course is created.
    if (!state.userData.courses->currentCourseFocusId || !data.classDuration || !data.passed) return;
    auto& courses = state.userData.courses.mutate();
    const auto& id = *courses.currentCourseFocusId;
    Models::CourseData::StartedCourse course;
    course.focusId = id;
    // Progress is carried over only from an unfinished run; otherwise the new record keeps its
    // default progress.
    if (auto stored = courses.startedCourses.wrappedValue.find(id); stored != courses.startedCourses.wrappedValue.end() && !stored->second.isFinished())
        course.progress = stored->second.progress;
    auto completed = courses.completedCourses.wrappedValue.find(id);
    // The level is one above the number of completions: a course completed twice starts at level
    // 3, one never completed at level 1.
    course.level = completed != courses.completedCourses.wrappedValue.end() ? completed->second.times + 1 : 1;
    course.classDuration = *data.classDuration;
    // Replaces any stored run under this id, so apart from the progress copied above nothing of
    // the old record survives.
    courses.startedCourses.wrappedValue.insert_or_assign(id, std::move(course));
}

} // namespace OnboardingLogic
