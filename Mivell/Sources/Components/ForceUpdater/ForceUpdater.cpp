/*
 * Holds back an app whose version is below the minimum in the state, using an alert whose one
 * button leads to the store. Bootstrap dispatches the check and records ready or failed as the
 * setup status. The check resolves at once when the version is high enough and otherwise waits on
 * the alert. That wait can only end in a rejection: a tap opens the store page, rejects the
 * promise and schedules the alert again. Later alerts have promises of their own, apart from the
 * bootstrap that began the cycle.
 */
#include "Mivell/Sources/Components/ForceUpdater/ForceUpdater.hpp"

#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Mivell/Sources/Common/Presentation/Alerts.hpp"
#include "Mivell/Sources/Common/Presentation/OpenURL.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Common/Utilities/SemanticVersion.hpp"
#include "Mivell/Sources/Common/Utilities/DebugEventsManager.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/BuiltInTrackingTasks.hpp"
#include "Mivell/Sources/Components/AppSetup/AppSetupStatusUpdaters.hpp"
#include "Mivell/Sources/Common/Bridge/MivellDependencies.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Promises/Promise.hpp"
#include "Varnet/Sources/Varnet.hpp"

#include <iostream>

namespace Mivell {

std::shared_ptr<InternalMivellManager> internalManager(const MivellSideEffectContext& context);

namespace {
// The store of our platform layer answers this host.
constexpr const char* storeHost = "apps.store";
} // namespace

// The ID and suffix are joined as they stand, without escaping, so a suffix must bring its own
// separator: ID "123" with suffix "?a=b" ends in "id123?a=b".
Foundation::URL storePageURL(const std::string& appStoreID, const std::optional<std::string>& suffix) {
    std::string text = std::string("itms-apps") + "://" + storeHost + "/us/app/pages/id" + appStoreID;
    if (suffix) text += *suffix;
    auto url = Foundation::URL::string(text);
    if (!url) Logger::fatal("Cannot create URL from template", Logger::MivellCategory::generic);
    return *url;
}

namespace ForceUpdater {

Foundation::Error failedError(const std::string& message) {
    return Foundation::Error("Mivell.ForceUpdater.Error", 0, "Failed: " + message);
}

Promises::Promise<void> Bootstrap::sideEffect(const MivellSideEffectContext& context) const {
    Promises::Promise<void> done;
    // The callbacks can run after this method has returned, so they hold a copy of the context
    // instead of the reference.
    Vornic::AnySideEffectContext store = context;
    // Records the failed status first and rejects done only once that dispatch has settled, so a
    // waiting caller finds the status already handled. The rejection carries the original error,
    // or the dispatch's own error if recording the status failed.
    auto fail = [store, done](const Foundation::Error& error) {
        std::cout << "Bootstrap of force updater failed with " << error.localizedDescription() << std::endl;
        store
            .dispatch(AppSetup::SetForceUpdaterStatus(
                Models::AppSetup::Status::failed(Models::AppSetup::Error::forceUpdater(error.localizedDescription()))))
            .promise()
            .forwardResult([done, error](Promises::Promise<void>::Result marked) { done.reject(marked ? error : marked.error()); });
    };
    context.dispatch(CheckForceUpdater()).promise().forwardResult([store, done, fail](Promises::Promise<void>::Result checked) {
        if (!checked) return fail(checked.error());
        store.dispatch(AppSetup::SetForceUpdaterStatus(Models::AppSetup::Status::ready()))
            .promise()
            .forwardResult([done, fail](Promises::Promise<void>::Result marked) {
                if (marked) {
                    done.fulfill();
                } else {
                    // Failing to record ready is treated like a failed check: the failed status is
                    // dispatched and done is rejected.
                    fail(marked.error());
                }
            });
    });
    return done;
}

Promises::Promise<void> CheckForceUpdater::sideEffect(const MivellSideEffectContext& context) const {
    auto manager = internalManager(context);
    std::optional<std::string> versionText = manager->dependencies().varnet()->appVersion();
    if (!versionText) {
        // Both events are sent ahead of the fatal log, and the version text is dereferenced right
        // after this block, so the block must not be left with the text still missing.
        manager->debugEvents().track(DebugEventsManager::Severity::critical, "app_version_not_available", "Mivell - Common",
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, __FILE__, __func__,
                                     __LINE__);
        manager->quivet().track(Quivet::DebugEvent(Quivet::DebugEvent::Severity::critical,
                                                   {"force_updater", "app_version_not_available"}, std::nullopt,
                                                   std::nullopt, {}));
        Logger::fatal("Cannot retrieve CFBundleShortVersionString from bundle", Logger::MivellCategory::generic);
    }
    const SemanticVersion current(*versionText);
    const SemanticVersion minimum = InternalMivellState::from(*context.getAnyState()).forceUpdaterState().minRequiredBuildVersion;
    // Only a strictly lower version is held back. With a minimum of 2.0.0, version 2.0.0 resolves
    // here and 1.9.9 goes on to the alert.
    if (!(current < minimum)) return Promises::Promise<void>::resolved();
    // The tracking result is not awaited, so a failure there does not hold up the alert. The
    // promise returned below is the alert's, which keeps the check pending until the button is
    // tapped.
    context.dispatch(TrackForceUpdateDisplayed(current, minimum));
    return context.dispatch(PresentAndWaitForAlert()).promise();
}

Promises::Promise<void> PresentAndWaitForAlert::sideEffect(const MivellSideEffectContext& context) const {
    auto manager = internalManager(context);
    const ForceUpdaterConfigurations texts = manager->configurations().forceUpdaterConfigurations();
    const std::string appStoreID = manager->configurations().baseMivellConfigurations().appStoreID;
    // Returned while still pending; the handler's copy shares its state, so the tap settles the
    // promise the caller holds.
    Promises::Promise<void> tapped;
    Vornic::AnySideEffectContext store = context;
    // The handler runs long after this method may have returned, so it captures the store,
    // promise, ID and message by value.
    AlertAction goToStore{
        texts.alertButtonTexts.goToStoreButtonTitle, UIKit::UIAlertAction::Style::defaultStyle, true,
        [store, tapped, appStoreID, message = texts.forceUpdaterAppSetupErrorMessage](UIKit::UIAlertController&,
                                                                                      UIKit::UIAlertAction&) {
            store.dispatch(TrackUserOpenedAppStore());
            store.dispatch(OpenURL(storePageURL(appStoreID)));
            // The rejection does not wait for the store page to open. Through the check it reaches
            // Bootstrap, which then records the failed status with this message.
            tapped.reject(failedError(message));
            // Only dispatches; the new alert's own wait is on the side-effect executor.
            Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + representationDelay,
                                                       [store] { store.dispatch(PresentAndWaitForAlert()); });
        }};
    AlertModel model{texts.blockingAlertTexts.title, texts.blockingAlertTexts.message, {std::move(goToStore)}, {}, std::nullopt};
    // Presenting completes at once; only the tap settles this action.
    context.dispatch(PresentAlert(std::move(model)));
    return tapped;
}

} // namespace ForceUpdater
} // namespace Mivell
