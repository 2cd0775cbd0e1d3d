/*
 * Waits on the store's state, fetches the lifetime-value estimate, and wraps the backend actions
 * in plain functions for the app. Those functions dispatch an action, then turn the type-erased
 * result back into its concrete type.
 */
#include "Mivell/Sources/Components/Augurel/AugurelDispatchables.hpp"

#include "Mivell/Sources/Common/Networking/Augurel/AdditionalHeaders.hpp"

#include <mutex>

namespace Mivell {

tl::expected<void, Foundation::Error> waitForState(const MivellSideEffectContext& context,
                                                   std::function<bool(const AnyMivellState&)> predicate, double seconds,
                                                   const BackoffDelayManager::AsyncProvider& timeouts) {
    Promises::Promise<void> done;
    auto holds = [predicate](const Vornic::AnyState& state) {
        return predicate(AnyStateWithMivell::from(*state).anyMivell());
    };
    // The listener goes in before the current state is checked. In the other order, a change
    // between the check and the registration would be missed and the wait could run into the
    // time-out.
    Vornic::ListenerRemoval removal =
        context.addStateListener([done, holds](const Vornic::AnyState&, const Vornic::AnyState& now) {
            if (done.isPending() && holds(now)) done.fulfill();
        });
    if (holds(context.getAnyState())) done.fulfill();
    // The timer is not cancelled on success, so its callback keeps its own copy of `done` and may
    // run after this function has returned.
    timeouts(seconds, [done] {
        done.reject(Foundation::Error("Mivell.WaitForState", 1, "The state did not reach the awaited condition in time"));
    });
    auto result = done.wait();
    // Runs after a success and after a time-out alike, so no listener outlasts the wait.
    removal();
    return result;
}

namespace Augurel {

tl::expected<Models::Augurel::LTVEstimate, Foundation::Error> GetLTVEstimate::sideEffect(
    const MivellSideEffectContext& context) const {
    auto client = AugurelNetroveImpl::make(context);
    if (!client) return tl::unexpected(std::move(client.error()));
    auto answer = client->perform(client->factory().ltvEstimateRequest());
    if (!answer) return tl::unexpected(answer.error().asError());
    // Tests for presence, not size: an estimate of 0 is a valid answer and is returned.
    if (!answer->estimate) return tl::unexpected(Error::simple(Error::Case::ltvNotSupported).asError());
    return Models::Augurel::LTVEstimate{*answer->estimate};
}

} // namespace Augurel

namespace Internals {

// `makeReengage` is passed in because the re-engagement action is a template over the app's own
// type, which this non-template function does not know.
AugurelWitness liveAugurelWitness(
    Vornic::DispatchFunction dispatch,
    std::function<Vornic::DispatchablePtr(Models::Augurel::ReengagementInfo)> makeReengage) {
    AugurelWitness witness;
    witness.reengage = [dispatch, makeReengage](Models::Augurel::ReengagementInfo info) {
        return dispatch(makeReengage(std::move(info))).then([](const std::any& result) {
            // The cast must name exactly the type the action delivers, or std::any_cast throws.
            // Here that is an expected, so a backend failure arrives as a value inside a fulfilled
            // promise.
            return std::any_cast<tl::expected<void, Augurel::Error>>(result);
        });
    };
    witness.getLTVEstimate = [dispatch] {
        return dispatch(std::make_shared<const Augurel::GetLTVEstimate>()).then([](const std::any& result) {
            // Unlike the re-engagement, this result is the bare estimate, so a failure has no
            // place in the value and is the action's error instead.
            return std::any_cast<Models::Augurel::LTVEstimate>(result);
        });
    };
    witness.updateAdditionalHeader = [dispatch](std::string key, std::string value) {
        return dispatch(std::make_shared<const Augurel::UpdateAdditionalHeader>(std::move(key), std::move(value)))
            .then([](const std::any&) { return Promises::Promise<void>::resolved(); });
    };
    witness.removeAdditionalHeader = [dispatch](std::string key) {
        return dispatch(std::make_shared<const Augurel::RemoveAdditionalHeader>(std::move(key))).then([](const std::any&) { return Promises::Promise<void>::resolved(); });
    };
    return witness;
}

} // namespace Internals
} // namespace Mivell
