/*
 * Decides from facts about the app state which legal screen to show, and sends the user's
 * acceptance of updated documents. A due or forced update opens the legal-update screen; otherwise
 * the consent banner is considered. Sending turns a loading flag on, dispatches the due sends
 * together, waits for them, turns the flag off and asks for tracking permission. A failure after
 * the flag is on goes through reportFailure. The app supplies its part as callbacks in
 * Dependencies, and these can be empty, so they are tested before being called.
 */
#include "App/Logic/Legal/LegalLogic.hpp"

#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Logic/Shell/Screen.hpp"
#include "App/Logic/Support/Awaiting.hpp"
#include "App/Logic/TrackingAuthorization/UserTrackingLogic.hpp"
#include "App/Resources/Localizable.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <iostream>
#include <vector>

namespace LegalLogic {

namespace {

using LogicSupport::waitFor;

// Errors made here share one domain and are told apart by code: notSetUp or documentsNotLoaded.
Foundation::Error notReady(ErrorCode code, std::string what) { return Foundation::Error(errorDomain, code, std::move(what)); }

tl::expected<LegalFacts, Foundation::Error> factsOf(const Vornic::AnySideEffectContext& context, const AppState& state) {
    const auto& deps = dependencies(context);
    if (!deps.facts) return tl::unexpected(notReady(notSetUp, "The legal state is not set up"));
    return deps.facts(state);
}

// The failure path of a sending: console line, alert, tracking; ends with `error`.
tl::expected<void, Foundation::Error> reportFailure(const Vornic::AnySideEffectContext& context, bool onboardingPassed,
                                                    const Foundation::Error& error) {
    const auto& deps = dependencies(context);
    if (deps.console) deps.console("[Consent] Consent update failed with error " + error.localizedDescription());
    // Cleared before the alert, so the loading state does not last while the alert is awaited.
    context.dispatch(SetConsentLoading(false));
    const auto& alerts = PushNotificationLogic::dependencies(context);
    // From here on a problem with the alert or the tracking is returned in place of `error`, and
    // the steps after it are skipped.
    if (!alerts.showAlert) return tl::unexpected(notReady(notSetUp, "No alert presenter is set up"));
    PushNotificationLogic::Alert alert{
        Localizable::LegalUpdate::Error::title(),
        Localizable::LegalUpdate::Error::message(),
        {{Localizable::LegalUpdate::Error::button(), PushNotificationLogic::Alert::Style::defaultStyle, {}}}};
    if (auto r = waitFor(context.dispatch(alerts.showAlert(std::move(alert)))); !r) return r;
    const auto& track = onboardingPassed ? deps.trackLegalUpdateErrorPopup : deps.trackOnboardingTosError;
    if (!track) return tl::unexpected(notReady(notSetUp, "The legal tracking is not set up"));
    if (auto r = waitFor(context.dispatch(track(error))); !r) return r;
    // Returned even though the alert and tracking succeeded, so that a caller chaining further
    // steps stops.
    return tl::unexpected(error);
}

} // namespace

// Sets only the console. With these defaults `facts` is empty, so each action that asks for facts
// ends with notSetUp.
Dependencies Dependencies::live() {
    Dependencies dependencies;
    dependencies.console = [](const std::string& line) { std::cerr << line << '\n'; };
    return dependencies;
}

const Dependencies& dependencies(const Vornic::AnySideEffectContext& context) {
    // A dependency container opts in by also implementing DependenciesProvider. The returned
    // reference outlives the local `provider` pointer, so the container must be kept alive
    // elsewhere while the reference is in use.
    if (auto provider = std::dynamic_pointer_cast<DependenciesProvider>(context.anyDependencies()))
        return provider->legalDependencies();
    // Built once, on the first call that finds no provider, and static so the returned reference
    // stays valid.
    static const Dependencies live = Dependencies::live();
    return live;
}

tl::expected<void, Foundation::Error> ShowLegalUpdateOrPrivacyBannerIfNeeded::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    auto facts = factsOf(context, *state);
    if (!facts) return tl::unexpected(facts.error());
    // An empty callback counts as not forced. For example, with consent needed, nothing due and a
    // callback that returns true, `forced` is true and the legal-update screen opens with the
    // privacy notice marked as updated and the terms not.
    const bool forced =
        facts->needsTrackingConsent && facts->shouldShowPrivacyPolicyUpdate && facts->shouldShowPrivacyPolicyUpdate();
    // Neither dispatch is awaited, so success means a screen was requested, not that it opened.
    if (facts->privacyNoticeUpdateDue || facts->termsOfServiceUpdateDue || forced)
        context.dispatch(ShowLegalUpdate(forced));
    else
        context.dispatch(ShowPrivacyBannerIfNeeded());
    return {};
}

tl::expected<void, Foundation::Error> ShowPrivacyBannerIfNeeded::sideEffect(const Vornic::AnySideEffectContext& context) const {
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    auto facts = factsOf(context, *state);
    if (!facts) return tl::unexpected(facts.error());
    if (facts->needsTrackingConsent)
        context.dispatch(Sardel::Show("TrackingConsentScreen.banner", true, std::function<void()>([] {})));
    return {};
}

tl::expected<void, Foundation::Error> ShowLegalUpdate::sideEffect(const Vornic::AnySideEffectContext& context) const {
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    auto facts = factsOf(context, *state);
    if (!facts) return tl::unexpected(facts.error());
    // Before the backend delivered the documents there is nothing to show.
    if (!facts->privacyNotice || !facts->termsOfService)
        return tl::unexpected(notReady(documentsNotLoaded, "The legal documents are not loaded yet"));
    // Filled by position: both versions, both addresses, then both flags. Neighbouring values
    // share a type, so swapping two would still compile. A forced update marks only the privacy
    // notice.
    LegalUpdateLS local{facts->privacyNotice->remoteVersion, facts->termsOfService->remoteVersion,
                        facts->privacyNotice->remoteURL,     facts->termsOfService->remoteURL,
                        isForcedPnUpdate || facts->privacyNoticeUpdateDue, facts->termsOfServiceUpdateDue};
    context.dispatch(Sardel::Show(routeId(Screen::legalUpdate), true, std::move(local)));
    return {};
}

tl::expected<void, Foundation::Error> SendLegalUpdate::sideEffect(const Vornic::AnySideEffectContext& context) const {
    const auto& deps = dependencies(context);
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    // Copied before anything is sent, so the failure tracking is chosen by the onboarding state at
    // the start.
    const bool onboardingPassed = state->userData.onboarding.passed;
    auto facts = factsOf(context, *state);
    // Checked before the loading flag goes on, so this early return has no flag to clear.
    if (!facts) return tl::unexpected(facts.error());
    if (auto r = waitFor(context.dispatch(SetConsentLoading(true))); !r) return r;

    // Stays empty when neither document is due; the action then goes straight on to clear the flag
    // and ask for permission.
    std::vector<Vornic::Dispatched<std::any>> sends;
    if (facts->privacyNoticeUpdateDue) {
        if (!deps.sendPrivacyNoticeUpdate) return reportFailure(context, onboardingPassed, notReady(notSetUp, "The legal sends are not set up"));
        sends.push_back(context.dispatch(deps.sendPrivacyNoticeUpdate()));
    }
    if (facts->termsOfServiceUpdateDue) {
        if (!deps.sendTermsOfServiceUpdate) return reportFailure(context, onboardingPassed, notReady(notSetUp, "The legal sends are not set up"));
        sends.push_back(context.dispatch(deps.sendTermsOfServiceUpdate()));
    }
    // Both run at once; the first failure in order is the one reported.
    std::optional<Foundation::Error> failure;
    // Keeps waiting after a failure, so the flag is not cleared while the other send is still
    // running. If the privacy send fails with A and the terms send with B, A is kept.
    for (const auto& send : sends)
        if (auto r = waitFor(send); !r && !failure) failure = r.error();
    if (!failure) {
        if (auto r = waitFor(context.dispatch(SetConsentLoading(false))); !r) failure = r.error();
    }
    if (!failure) {
        // Part of the action's result: a failure here takes the same path as a failed send, alert
        // included.
        auto r = waitFor(context.dispatch(
            UserTrackingLogic::RequestAuthorizationIfNeeded(Backend::Settings::UserTrackingPopupPosition::afterToS)));
        if (r) return {};
        failure = r.error();
    }
    // Reached only with `failure` set, since the one success path has already returned.
    return reportFailure(context, onboardingPassed, *failure);
}

tl::expected<void, Foundation::Error> SendLegalUpdateAndShowNextLegalScreenIfNeeded::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    // The order matters: the banner action reads the state when it runs, so it sees whatever
    // consent the earlier steps have recorded.
    if (auto r = waitFor(context.dispatch(SendLegalUpdate())); !r) return r;
    if (auto r = waitFor(context.dispatch(Sardel::Hide(routeId(Screen::legalUpdate), true))); !r) return r;
    return waitFor(context.dispatch(ShowPrivacyBannerIfNeeded()));
}

} // namespace LegalLogic
