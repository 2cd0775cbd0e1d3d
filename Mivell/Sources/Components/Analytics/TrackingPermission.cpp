/*
 * Sends custom events and keeps the stored tracking-permission status in step with the system's. A
 * permission request runs in stages: the asking action queues the popup event, shows the prompt
 * and waits for the answer, then the requesting action stores that answer and, when authorised,
 * has the backend set up again. The check action skips the prompt and copies the system's current
 * status. They share the status in the analytics state and reach their services by casting the
 * framework manager, so its class must implement the interfaces asked for.
 */
#include "Mivell/Sources/Components/Analytics/TrackingPermission.hpp"

#include "Hestora/Sources/HestoraManager.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Components/Analytics/Internals/TrackingServices/TrackingService.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/BuiltInTrackingTasks.hpp"
#include "Platform/Promises/Promise.hpp"

namespace Mivell {

namespace {

// Fatal when the manager's class lacks the interface. The returned reference does not keep the
// manager alive.
const TrackingPermissionServices& services(const MivellSideEffectContext& context) {
    const auto* services = dynamic_cast<const TrackingPermissionServices*>(context.managerProvider().mivellManager().get());
    if (!services)
        Logger::fatal("The framework manager does not provide the tracking-permission services",
                      Logger::MivellCategory::analytics);
    return *services;
}

Hestora::IDFAAuthorizationStatus storedStatus(const MivellSideEffectContext& context) {
    const auto state = context.getAnyStateWithMivell()();
    return state->anyMivell().analytics().userTrackingStatus;
}

} // namespace

tl::expected<void, Foundation::Error> Analytics::Bootstrap::sideEffect(const MivellSideEffectContext& context) const {
    auto state = context.getAnyStateWithMivell();
    // The closure captures the state getter, not a state, so an ask made after a change of user
    // answers with the new user's identifier.
    return services(context).hestora()->addIDFetcher("backend_id", [state]() -> std::optional<std::string> {
        const auto held = state(); // kept while `user` is read
        const auto& user = held->anyMivell().authentication()._user;
        if (user.isNotPresent()) return std::nullopt;
        return user->backendID.rawValue;
    });
}

namespace Analytics {

tl::expected<void, Foundation::Error> TrackCustomEvent::sideEffect(const MivellSideEffectContext& context) const {
    Logger::log("Track custom event in table " + table + " with data: " + dataDescription(data),
                Logger::MivellCategory::analytics);
    const auto* manager = dynamic_cast<const InternalMivellManager*>(context.managerProvider().mivellManager().get());
    if (!manager) Logger::fatal("Something went wrong... MivellManager is not a MivellManagerImpl", Logger::MivellCategory::analytics);
    manager->tavlo()->trackCustomEvent(table, data);
    return {};
}

void UpdateUserTrackingPermission::updateState(InternalMivellState& state) const {
    state.analytics().userTrackingStatus = newStatus;
}

tl::expected<Hestora::IDFAAuthorizationStatus, Foundation::Error>
AskForUserTrackingPermissions::sideEffect(const MivellSideEffectContext& context) const {
    if (auto stored = storedStatus(context); stored != Hestora::IDFAAuthorizationStatus::notDetermined) return stored;
    // The callback holds a copy of this promise and fulfils it; the wait below blocks until then,
    // which turns the asynchronous answer into this action's result.
    auto answer = Promises::Promise<Hestora::IDFAAuthorizationStatus>::pending();
    // Waited for, so that the popup's event is queued before the answer's.
    (void)context.dispatch(TrackUserTrackingPopupOpened()).wait();
    services(context).hestora()->requestTrackingAuthorization(
        [answer](Hestora::IDFAAuthorizationStatus status) { answer.fulfill(status); });
    auto status = answer.wait();
    if (!status) return tl::unexpected(status.error());
    if (*status == Hestora::IDFAAuthorizationStatus::authorized)
        services(context).reportSearchAdsAttributionAfterAuthorization(context);
    // Returned but not stored here: RequestUserTrackingPermissions writes the status to the state.
    return *status;
}

tl::expected<void, Foundation::Error> CheckUserTrackingStatus::sideEffect(const MivellSideEffectContext& context) const {
    const auto current = services(context).hestora()->idfaAuthorizationStatus();
    // Equal statuses end here, so no state update is dispatched when nothing changed.
    if (current == storedStatus(context)) return {};
    auto updated = context.dispatch(UpdateUserTrackingPermission(current)).wait();
    if (!updated) return tl::unexpected(updated.error());
    return {};
}

tl::expected<Hestora::IDFAAuthorizationStatus, Foundation::Error>
RequestUserTrackingPermissions::sideEffect(const MivellSideEffectContext& context) const {
    if (auto stored = storedStatus(context); stored != Hestora::IDFAAuthorizationStatus::notDetermined) return stored;
    auto status = context.dispatch(AskForUserTrackingPermissions()).wait();
    if (!status) return tl::unexpected(status.error());
    // Waited for, so that the new status is in the state before the backend's set-up request goes
    // out. If storing fails, the error is returned and that request is not sent.
    auto updated = context.dispatch(UpdateUserTrackingPermission(*status)).wait();
    if (!updated) return tl::unexpected(updated.error());
    if (*status == Hestora::IDFAAuthorizationStatus::authorized) services(context).repeatBackendSetup(context);
    return *status;
}

} // namespace Analytics
} // namespace Mivell
