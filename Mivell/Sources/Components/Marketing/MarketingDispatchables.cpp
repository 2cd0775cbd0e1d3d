/*
 * Fetches ad-network conversion values and the search-ads attribution token, and passes them on to
 * the marketing manager and the event-tracking client. Bootstrap starts the token work without
 * waiting for it, then runs the ad-network work only while no fine value is stored. That work
 * fetches the values, stores them through a state updater and then dispatches a reporter that
 * reads them back from the state. The store must therefore finish before the report starts, which
 * the waits ensure. The steps share the marketing slice of the state and the environment's attempt
 * counter.
 */
#include "Mivell/Sources/Components/Marketing/MarketingDispatchables.hpp"

#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

namespace Mivell {

std::string_view ASAAttribution::toString(Trigger trigger) {
    return trigger == Trigger::appStartUp ? "app_start_up" : "after_tracking_authorized";
}

namespace Marketing {
namespace {

// A copy: the reading it comes from ends here.
MarketingState marketing(const MivellSideEffectContext& context) {
    // The second call runs the getter just obtained, so each use of this helper reads the state as
    // it is at that moment.
    const auto state = context.getAnyStateWithMivell()();
    return state->internalMivellState().marketing();
}

Foundation::Error noMarketingManager() {
    return Foundation::Error("Mivell.Marketing", 1, "The framework manager gives no marketing manager");
}

} // namespace

void SetAdNetworkValuesInState::updateState(InternalMivellState& state) const {
    state.marketing().adNetworkFineValue = fineValue;
    state.marketing().adNetworkCoarseValue = coarseValue;
}

void SetHasReceivedASAAttributionTokenInState::updateState(InternalMivellState& state) const {
    state.marketing().hasReceivedASAAttributionToken = true;
}

tl::expected<void, Foundation::Error> FetchAndSaveAdNetworkConversionValues::sideEffect(
    const MivellSideEffectContext& context) const {
    // Below 14.0 this counts as success with nothing stored, so HandleSKANForFirstOpen still goes
    // on to its report.
    if (augurelEnvironment(context)->systemVersion() < SystemVersion{14, 0}) return {};
    auto client = AugurelNetroveImpl::make(context);
    if (!client) return tl::unexpected(std::move(client.error()));
    auto answer = client->perform(client->factory().adNetworkRequest());
    if (!answer) return tl::unexpected(answer.error().asError());
    // Waiting here makes the fetch complete only once the values are in the state, where the
    // reporters look for them.
    return context.dispatch(SetAdNetworkValuesInState(answer->fineValue, answer->coarseValue)).wait();
}

tl::expected<void, Foundation::Error> UpdateConversionValue::sideEffect(const MivellSideEffectContext& context) const {
    auto manager = augurelEnvironment(context)->marketing;
    if (!manager) return tl::unexpected(noMarketingManager());
    const auto fine = marketing(context).adNetworkFineValue;
    // A stored 12 is sent as 12 and a stored 0 as 0; the fallback is used only when no value is
    // stored.
    manager->updateConversionValue(fine ? static_cast<int>(*fine) : fallbackValue);
    return {};
}

tl::expected<void, Foundation::Error> UpdatePostbackConversionValue::sideEffect(const MivellSideEffectContext& context) const {
    auto manager = augurelEnvironment(context)->marketing;
    if (!manager) return tl::unexpected(noMarketingManager());
    // One copy serves both values, so the fine and the coarse value come from the same moment.
    const MarketingState state = marketing(context);
    manager->updatePostbackConversionValue(state.adNetworkFineValue ? static_cast<int>(*state.adNetworkFineValue) : fallbackValue,
                                           state.adNetworkCoarseValue, lockWindow);
    return {};
}

tl::expected<void, Foundation::Error> HandleSKANForFirstOpen::sideEffect(const MivellSideEffectContext& context) const {
    auto environment = augurelEnvironment(context);
    // With 7 attempts used the fetch may still start; at 8 the run ends here with an error and
    // nothing is reported.
    if (environment->adNetworkFetchAttempts->load() >= adNetworkFetchAttemptsPerSession)
        return tl::unexpected(Foundation::Error("Mivell.Marketing", 2, "No ad-network fetch attempts are left in this session"));
    Promises::Promise<void> promise;
    // The counter is the environment's shared one, not a fresh one, so attempts made by earlier
    // runs in the session still count against the limit.
    TryBackoffAndRetry<void> retry(promise, std::make_shared<BackoffDelayManager>(environment->retryDelays),
                                   [context] { return context.dispatch(FetchAndSaveAdNetworkConversionValues()); },
                                   environment->adNetworkFetchAttempts, {}, adNetworkFetchAttemptsPerSession);
    if (auto fetched = context.dispatch(std::move(retry)).wait(); !fetched) return fetched;
    // An unset strategy is treated as old. The reports are not waited for, so their errors do not
    // reach the caller.
    switch (marketing(context)._skanStrategy.value_or(MarketingState::SKANStrategy::old)) {
    case MarketingState::SKANStrategy::skan3: context.dispatch(UpdateConversionValue(0)); break;
    case MarketingState::SKANStrategy::skan4: context.dispatch(UpdatePostbackConversionValue(0, false)); break;
    case MarketingState::SKANStrategy::old: break;
    }
    return {};
}

tl::expected<void, Foundation::Error> UpdateAndTrackASAAttributionToken::sideEffect(const MivellSideEffectContext& context) const {
    auto environment = augurelEnvironment(context);
    // A system below 14.3 or an absent token source is not an error: the run succeeds and tracks
    // nothing.
    if (environment->systemVersion() < SystemVersion{14, 3} || !environment->attributionToken) return {};
    // The fetch is reported as one failable operation of its own.
    const Quivet::DebugEvent fetch(Quivet::DebugEvent::Severity::info, {"marketing", "asa_attribution", "retrieve_token"},
                                   std::nullopt, std::nullopt, {});
    // One identifier ties the start to its completion or failure; each run makes a new one.
    const std::optional<std::string> operationID = Foundation::UUID().uuidString();
    const auto& operations = environment->monitoring.failableOperations;
    operations.trackStarted(fetch, operationID);
    auto token = environment->attributionToken();
    if (!token) {
        operations.trackFailed(fetch, operationID, token.error());
        return tl::unexpected(Foundation::Error(std::string(ASAAttribution::errorDomain), 1,
                                                "Failed to retrieve the attribution token: " +
                                                    token.error().localizedDescription()));
    }
    operations.trackCompleted(fetch, operationID);
    auto tavlo = internalManager(context)->tavlo();
    // User info gets the token after each successful fetch, before the check below that can skip
    // the action.
    tavlo->updateUserInfo({{"asa_attribution_token", Tavlo::TavloValue(*token)}});
    // The flag holds back only the start-up trigger. While it stays set, the order start-up,
    // tracking allowed, start-up sends the action in the first two runs and not in the third.
    if (trigger == ASAAttribution::Trigger::appStartUp && marketing(context).hasReceivedASAAttributionToken) return {};
    tavlo->trackUserAction("asa_attribution",
                           {{"asa_attribution_token", Tavlo::TavloValue(*token)},
                            {"asa_attribution_trigger", Tavlo::TavloValue(std::string(ASAAttribution::toString(trigger)))}});
    // Set last, so a failed token fetch leaves the flag as it was and a later start-up run can
    // still send the action.
    return context.dispatch(SetHasReceivedASAAttributionTokenInState()).wait();
}

tl::expected<void, Foundation::Error> Bootstrap::sideEffect(const MivellSideEffectContext& context) const {
    context.dispatch(UpdateAndTrackASAAttributionToken(ASAAttribution::Trigger::appStartUp));
    // This tests presence, not value: a stored 0 also skips the fetch.
    if (marketing(context).adNetworkFineValue) return {};
    return context.dispatch(HandleSKANForFirstOpen()).wait();
}

} // namespace Marketing
} // namespace Mivell
