/*
 * Fills the environment through which customer support composes its e-mail and reaches the device.
 * Most entries are closures, so state, identifiers, locale and reachability are read when support
 * asks; the configurations, qfxID, the delegate and the application operations are taken while the
 * environment is built. The closures hold shared pointers or copies instead of the manager itself,
 * so they can outlive this call. The manager must have been started, because its configurations
 * and dependencies are dereferenced without a test.
 */
#include "Hestora/Sources/HestoraManager.hpp"
#include "Mivell/Sources/Common/Presentation/Alerts.hpp"
#include "Mivell/Sources/Common/State/AnyMivellState.hpp"
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportDelegate.hpp"
#include "Mivell/Sources/Components/Manager/MivellManager.hpp"
#include "Mornel/Sources/Concurrency/MainThread.hpp"
#include "Platform/Foundation/System/InfoSettings.hpp"
#include "Platform/SystemConfiguration/NetworkReachabilityManager.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"
#include "Platform/UIKit/Controls/UIPasteboard.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"
#include "Varnet/Sources/Varnet.hpp"

namespace Mivell {

CustomerSupport::EmailEnvironment
MivellManagerImpl::emailEnvironment(const std::shared_ptr<Vornic::SideEffectDependencyContainer>& storeDependencies) const {
    CustomerSupport::EmailEnvironment environment;
    auto dependencies = *dependencies_;
    const auto varnet = dependencies->varnet();
    environment.configurations = (*configurations_)->customerSupportConfigurations();
    environment.encryption = [dependencies]() -> std::optional<Models::Authentication::Encryption> {
        // The state is read anew on each call, so a change of authentication after the environment
        // was built is seen.
        const auto& sealing = InternalMivellState::from(*dependencies->currentState()).authentication()._encryption.wrappedValue;
        if (sealing.isNotPresent()) return std::nullopt;
        return *sealing;
    };
    environment.infoText = [varnet](const std::string& key) {
        return Foundation::InfoSettings::text(varnet->infoDictionary(), key);
    };

    CustomerSupport::PayloadSources& sources = environment.payloadSources;
    sources.backendID = [dependencies]() -> std::optional<std::string> {
        const auto& user = InternalMivellState::from(*dependencies->currentState()).authentication()._user;
        if (user.isNotPresent()) return std::nullopt;
        return user->backendID.rawValue;
    };
    sources.keychainID = [hestora = hestora_] { return hestora->keychainId().id; };
    sources.userDefaultsID = [hestora = hestora_] { return hestora->userdefaultsId().id; };
    sources.sessionID = [tavlo = tavlo_] { return tavlo->currentSessionId(); };
    sources.regionCode = [dependencies] { return dependencies->locale().regionCode(); };
    sources.languageCode = [dependencies] { return dependencies->locale().languageCode(); };
    sources.qfxID = (*configurations_)->baseMivellConfigurations().qfxID;
    sources.bundleName = [varnet] { return Foundation::InfoSettings::text(varnet->infoDictionary(), "CFBundleName"); };
    sources.bundleVersion = [varnet] { return varnet->bundleVersion(); };
    sources.systemVersion = [] { return UIKit::UIDevice::current().systemVersion(); };
    sources.platform = [] { return UIKit::UIDevice::current().model(); };
    // Without a monitor the answer is nullopt, which keeps "not known" apart from a result whose
    // three flags are all false.
    sources.reachability = [reachability = reachability_]() -> std::optional<Models::CustomerSupport::Reachability> {
        if (!reachability) return std::nullopt;
        return Models::CustomerSupport::Reachability{reachability->isReachable(), reachability->isReachableOnEthernetOrWiFi(),
                                                     reachability->isReachableOnCellular()};
    };
    // The delegate is fetched once, here, while the state handed to it is the current one at each
    // call.
    sources.customPayload = [dependencies, storeDependencies,
                             delegate = dependencies->customerSupportsDelegate()]() -> std::optional<Foundation::AnyJSON> {
        if (!delegate) return std::nullopt;
        return delegate->customPayload(dependencies->currentState(), storeDependencies);
    };
    sources.allIDs = [hestora = hestora_] { return hestora->allIds(); };

    const UIApplicationWitness application = dependencies->application();
    environment.canOpenURL = [application](const Foundation::URL& url) {
        // The test short-circuits: without a _canOpenURL operation the answer is false and the
        // main thread is not involved.
        return application._canOpenURL && Mornel::mainThread([&] { return application._canOpenURL(url); });
    };
    environment.openURL = [application](const Foundation::URL& url) -> tl::expected<bool, Foundation::Error> {
        if (!application._open) return false;
        // Turns the callback of _open into a plain answer: the handler fulfils the promise and
        // wait() blocks the calling thread until then. The handler keeps its own copy of the
        // promise, because it may run after the main-thread block has returned.
        auto opened = Promises::Promise<bool>::pending();
        Mornel::mainThread([&] { application._open(url, {}, [opened](bool done) { opened.fulfill(done); }); });
        auto answer = opened.wait();
        if (!answer) return tl::unexpected(answer.error());
        return *answer;
    };
    environment.presentAlert = [dispatch = dependencies->dispatch()](const CustomerSupport::FallbackAlert& alert) {
        // Both handlers are optional: the copy button does nothing when copyEmail is unset, and
        // the OK button has none.
        AlertAction copy{alert.copyEmailButton, UIKit::UIAlertAction::Style::defaultStyle, true,
                         [copyEmail = alert.copyEmail](UIKit::UIAlertController&, UIKit::UIAlertAction&) {
                             if (copyEmail) copyEmail();
                         }};
        AlertAction ok{alert.okButton, UIKit::UIAlertAction::Style::defaultStyle, true, nullptr};
        dispatch(std::make_shared<const PresentAlert>(AlertModel{alert.title, alert.message, {std::move(copy)}, {}, std::move(ok)}));
    };
    environment.copyToPasteboard = [](const std::string& text) {
        Mornel::mainThread([&] { UIKit::UIPasteboard::general().setString(text); });
    };
    return environment;
}

} // namespace Mivell
