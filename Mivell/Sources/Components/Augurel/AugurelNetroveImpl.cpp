/*
 * Builds the backend client for one side effect and carries out its requests that are answered
 * with an untyped set-up answer. The make function gathers the manager's environment and the
 * current state, picks a backend address and packs both into a request factory, so a client exists
 * only once an address was accepted. Each public call then has the factory build one request and
 * passes it to applyAny, which waits for the answer, dispatches a state refresh and lets refreshed
 * translate the outcome. These calls block their thread twice, once for the request and once for
 * the dispatch.
 */
#include "Mivell/Sources/Components/Augurel/AugurelNetroveImpl.hpp"

#include "Mivell/Sources/Common/Utilities/ServiceSecurity.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelEnvironment.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"

namespace Mivell {
namespace {

// The text becomes the error's localized description, so it ends up both in the log and in the
// debug event.
const char* textOf(AugurelEndpointError::Problem problem) {
    using P = AugurelEndpointError::Problem;
    switch (problem) {
    case P::notHTTPS: return "The specified URL is not HTTPS";
    case P::missingCustomURL:
        return "The app is in an inconsistent state. It is configured to connect to a custom backend, but then there is "
               "no custom backend specified.\nTry to uninstall and reinstall the app to reset the state.";
    case P::missingStagingURL: return "The app is configured to connect to the staging backend, but none is configured";
    case P::missingPreProductionURL:
        return "The app is configured to connect to the pre-production backend, but none is configured";
    }
    // Reached only by a value outside the enumerators, because every case returns.
    return "";
}

// A debug event under augurel / endpoint, with the problem's number as its code.
void reportEndpointError(const Quivet::Quivet& monitoring, const Foundation::Error& error) {
    // The same description goes to the log and to the event. A staging endpoint without an
    // address, for example, is tracked with code "3", since the enumerators count up from notHTTPS
    // = 1.
    Logger::log(error.localizedDescription(), Logger::MivellCategory::augurel, Runtime::Log::Level::error);
    monitoring.track(Quivet::DebugEvent(Quivet::DebugEvent::Severity::error, {"augurel", "endpoint"},
                                        error.localizedDescription(), std::to_string(error.code()), {}));
}

} // namespace

// The enumerator's number is the error's code and is also what monitoring receives, so reordering
// or inserting problems changes the codes that are reported.
Foundation::Error AugurelEndpointError::make(Problem problem) {
    return Foundation::Error(std::string(domain), static_cast<long>(problem), textOf(problem));
}

// An endpoint without a configured address is an error and never falls back to production, so a
// tester cannot reach the production backend unnoticed.
tl::expected<::Netrove::Service, Foundation::Error> chooseAugurelService(const AugurelConfigurations& configurations,
                                                                        const SecretMenuState& secretMenu) {
    using Endpoint = SecretMenuState::AugurelBackendEndpoint;
    using Problem = AugurelEndpointError::Problem;
    std::optional<Foundation::URL> url;
    switch (secretMenu.augurelBackendEndpoint) {
    case Endpoint::production: url = configurations.productionBackendURL; break;
    case Endpoint::staging:
        // The check has to come before the assignment, because url is dereferenced after the
        // switch without another test.
        if (!configurations.stagingBackendURL) return tl::unexpected(AugurelEndpointError::make(Problem::missingStagingURL));
        url = configurations.stagingBackendURL;
        break;
    case Endpoint::preProduction:
        if (!configurations.preProductionBackendURL)
            return tl::unexpected(AugurelEndpointError::make(Problem::missingPreProductionURL));
        url = configurations.preProductionBackendURL;
        break;
    case Endpoint::custom:
        if (!secretMenu.customBackendURL) return tl::unexpected(AugurelEndpointError::make(Problem::missingCustomURL));
        url = secretMenu.customBackendURL;
        break;
    }
    ::Netrove::Service service(*url, {});
    // Checked after the switch so that the rule covers every endpoint, the custom address from the
    // secret menu included.
    if (!isSecure(service)) return tl::unexpected(AugurelEndpointError::make(Problem::notHTTPS));
    return service;
}

// The steps run from what can fail to what cannot: the service is chosen first, and identifiers,
// locale and headers are read only once there is an address to send them to.
tl::expected<AugurelNetroveImpl, Foundation::Error> AugurelNetroveImpl::make(const MivellSideEffectContext& context) {
    auto manager = internalManager(context);
    auto environment = manager->augurelEnvironment();
    auto state = context.getAnyStateWithMivell()();
    const InternalMivellState& slice = state->internalMivellState();

    auto service = chooseAugurelService(environment->augurel, slice.secretMenu());
    if (!service) {
        // Reporting comes before the return because the next line moves the error out of service.
        reportEndpointError(environment->monitoring, service.error());
        return tl::unexpected(std::move(service.error()));
    }

    Augurel::RequestConfiguration configuration;
    configuration.varnet = environment->varnet;
    configuration.qfxID = environment->qfxID;
    configuration.adsIdentifierManager = environment->adsIdentifierManager;
    configuration.device = environment->device;
    // Calling an empty std::function throws, so an unset locale provider leaves the
    // configuration's own default in place. The identifiers below are guarded in the same way.
    if (environment->locale) configuration.locale = environment->locale();
    configuration.service = std::move(*service);
    if (environment->identifiers) {
        // One call yields all four identifiers, so they belong to the same reading.
        const InstallIdentifiers ids = environment->identifiers();
        configuration.userDefaultsID = ids.userDefaultsID;
        configuration.keychainID = ids.keychainID;
        configuration.keychainUserDefaultsID = ids.keychainUserDefaultsID;
        configuration.notBackuppableKeychainFileID = ids.notBackuppableKeychainFileID;
    }
    configuration.installedBeforeTavlo = environment->installedBeforeTavlo;
    configuration.additionalHeaders = slice.augurelRequestsState().additionalHeaders;

    // The signing configuration gets the environment's clock when one is set and the system's
    // otherwise, the same choice that now() makes for refresh times.
    Kestrin::RequestConfiguration kestrin{
        environment->augurel.kestrinKey,
        environment->now ? environment->now : std::function<Foundation::Date()>([] { return Foundation::Date::now(); }),
        Kestrin::trackKestrinError(manager->tavlo(), environment->monitoring)};

    return AugurelNetroveImpl(environment->netrove, Augurel::RequestFactory{std::move(configuration), std::move(kestrin)},
                              context, environment->monitoring);
}

// Runs after the backend has already answered well, so an error from here means that the state was
// not fully refreshed, not that the request was refused. A caller that repeats the call sends the
// request a second time.
tl::expected<void, Augurel::Error> AugurelNetroveImpl::refreshed(tl::expected<void, Foundation::Error> refresh) const {
    if (refresh) return {};
    const Foundation::Error& error = refresh.error();
    Logger::log("Refresh of the state failed with " + error.localizedDescription(), Logger::MivellCategory::augurel,
                Runtime::Log::Level::error);
    monitoring_.track(Quivet::DebugEvent(Quivet::DebugEvent::Severity::error, {"augurel", "refresh"},
                                         error.localizedDescription(), std::to_string(error.code()), {}));
    // Description and code are carried over unchanged, so the returned error can be matched with
    // the tracked event.
    return tl::unexpected(Augurel::Error::unknown(error.localizedDescription(), error.code()));
}

// Shared path of all the calls below. A failed request returns before anything is dispatched,
// which leaves the state as it was.
tl::expected<void, Augurel::Error> AugurelNetroveImpl::applyAny(const Augurel::Request<Augurel::AnySetupResponse>& request) const {
    // Uses perform and not performSetup, so a status 200 body that does not decode is read as an
    // error body here, unlike in the typed setup and reengage.
    auto response = perform(request);
    if (!response) return tl::unexpected(std::move(response.error()));
    return refreshed(context_.dispatch(AugurelRefreshStateDispatchables::RefreshAnyState(std::move(*response))).wait());
}

tl::expected<void, Augurel::Error> AugurelNetroveImpl::anySetup() const { return applyAny(factory_.anySetupRequest()); }
tl::expected<void, Augurel::Error> AugurelNetroveImpl::sendFirstLegalAcceptance(const std::string& privacyPolicyVersion,
                                                                                const std::string& termsOfServiceVersion) const {
    // Both versions are plain strings, so swapping them would still compile; the privacy policy
    // comes first.
    return applyAny(factory_.legal().firstAcceptanceRequest(privacyPolicyVersion, termsOfServiceVersion));
}
tl::expected<void, Augurel::Error> AugurelNetroveImpl::sendTermsOfServiceUpdate(const std::string& version) const {
    return applyAny(factory_.legal().termsOfServiceRequest(version));
}
tl::expected<void, Augurel::Error> AugurelNetroveImpl::sendPrivacyNoticeUpdate(const std::string& version) const {
    return applyAny(factory_.legal().privacyNoticeRequest(version));
}
tl::expected<void, Augurel::Error> AugurelNetroveImpl::resetTermsOfService() const {
    return applyAny(factory_.legal().deleteSecretTermsOfServiceRequest());
}
tl::expected<void, Augurel::Error> AugurelNetroveImpl::resetPrivacyNotice() const {
    return applyAny(factory_.legal().deleteSecretPrivacyNoticeRequest());
}
tl::expected<void, Augurel::Error> AugurelNetroveImpl::outdateTermsOfService() const {
    return applyAny(factory_.legal().putSecretTermsOfServiceRequest());
}
tl::expected<void, Augurel::Error> AugurelNetroveImpl::outdatePrivacyNotice() const {
    return applyAny(factory_.legal().putSecretPrivacyNoticeRequest());
}
// The answer is applied like any other, so afterwards the state holds the user named in that
// answer.
tl::expected<void, Augurel::Error> AugurelNetroveImpl::deleteUser() const { return applyAny(factory_.deleteSecretUserRequest()); }
tl::expected<void, Augurel::Error> AugurelNetroveImpl::updateExperimentSegments(
    const std::map<std::string, std::int64_t>& segments) const {
    // The state takes its experiments from the answer and not from the segments passed in, so the
    // two can differ if the backend answers with other values.
    return applyAny(factory_.updateSecretExperimentsRequest(segments));
}

} // namespace Mivell
