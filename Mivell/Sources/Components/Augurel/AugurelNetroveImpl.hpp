#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Mivell/Sources/Common/Networking/Augurel/AugurelError.hpp"
#include "Mivell/Sources/Common/Networking/Augurel/RequestFactory.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelRefreshStateDispatchables.hpp"
#include "Netrove/Sources/Core/Netrove.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace Mivell {

// Why no backend address could be chosen: the secret menu names an endpoint
// that is not configured, or the address is not https. Carried as a
// Foundation::Error of domain "Mivell.Augurel.EndpointError" with the
// problem's number as code.
namespace AugurelEndpointError {
inline constexpr std::string_view domain = "Mivell.Augurel.EndpointError";
enum class Problem { notHTTPS = 1, missingCustomURL, missingStagingURL, missingPreProductionURL };
Foundation::Error make(Problem problem);
} // namespace AugurelEndpointError

// The backend service of the secret menu's endpoint, with no secondary
// address, so that backend requests never fail over elsewhere.
tl::expected<::Netrove::Service, Foundation::Error> chooseAugurelService(const AugurelConfigurations& configurations,
                                                                        const SecretMenuState& secretMenu);

// The backend client of one side effect: the service, the headers and the
// signing are those of the moment it was made. Each call sends one request,
// waits for it, turns a failure into an Augurel::Error and, for answers that
// are set-up answers, applies them to the state before returning.
class AugurelNetroveImpl {
public:
    // Fails (with an AugurelEndpointError, also reported as a debug event)
    // when no secure backend address can be chosen; nothing is sent then.
    static tl::expected<AugurelNetroveImpl, Foundation::Error> make(const MivellSideEffectContext& context);

    template <class SS>
    tl::expected<void, Augurel::Error> setup() const {
        auto response = performSetup(factory_.setupRequest<SS>());
        if (!response) return tl::unexpected(std::move(response.error()));
        return refreshed(context_.dispatch(AugurelRefreshStateDispatchables::RefreshState<SS>(std::move(*response)))
                             .wait());
    }
    template <class SS>
    tl::expected<void, Augurel::Error> reengage(const Models::Augurel::ReengagementInfo& info) const {
        auto response = performSetup(factory_.reengageRequest<SS>(info));
        if (!response) return tl::unexpected(std::move(response.error()));
        return refreshed(context_.dispatch(AugurelRefreshStateDispatchables::RefreshState<SS>(std::move(*response)))
                             .wait());
    }

    tl::expected<void, Augurel::Error> anySetup() const;
    tl::expected<void, Augurel::Error> sendFirstLegalAcceptance(const std::string& privacyPolicyVersion,
                                                                const std::string& termsOfServiceVersion) const;
    tl::expected<void, Augurel::Error> sendTermsOfServiceUpdate(const std::string& version) const;
    tl::expected<void, Augurel::Error> sendPrivacyNoticeUpdate(const std::string& version) const;
    tl::expected<void, Augurel::Error> resetTermsOfService() const;
    // The staff path of the privacy notice knows one request, the PUT.
    tl::expected<void, Augurel::Error> resetPrivacyNotice() const;
    tl::expected<void, Augurel::Error> outdateTermsOfService() const;
    tl::expected<void, Augurel::Error> outdatePrivacyNotice() const;
    tl::expected<void, Augurel::Error> deleteUser() const;
    tl::expected<void, Augurel::Error> updateExperimentSegments(const std::map<std::string, std::int64_t>& segments) const;

    // A request of the caller's own making, with the signing, fixed and state
    // headers of every backend request; nothing is applied to the state.
    template <class T, class Serializer = HTTPClient::DecodableResponseSerializer<T>>
    tl::expected<typename Serializer::SerializedObject, Augurel::Error> performCustomRequest(
        HTTPClient::HTTPMethod method, std::string path, HTTPClient::Parameters parameters,
        const ::Netrove::Middlewares& middlewares, const HTTPClient::HTTPHeaders& headers, Serializer responseSerializer,
        std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder,
        std::optional<std::set<int>> validStatusCodes = std::nullopt) const {
        return perform(factory_.request<T, Serializer>(std::move(method), std::move(path), std::move(parameters), middlewares,
                                                       headers, std::move(responseSerializer), std::move(parametersEncoder),
                                                       std::move(validStatusCodes)));
    }

    // Sends any backend request; an answer with status 200 that does not
    // decode is read as an error body.
    template <class Request>
    tl::expected<typename Request::Result, Augurel::Error> perform(const Request& request) const {
        return performWith(request, Augurel::Error::DecodingFailureAt200::readAsErrorBody);
    }
    // The same for the set-up answers: status 200 that does not decode is decodingFailed.
    template <class Request>
    tl::expected<typename Request::Result, Augurel::Error> performSetup(const Request& request) const {
        return performWith(request, Augurel::Error::DecodingFailureAt200::isDecodingFailed);
    }

    const Augurel::RequestFactory& factory() const { return factory_; }

private:
    AugurelNetroveImpl(std::shared_ptr<::Netrove::Netrove> wrapped, Augurel::RequestFactory factory,
                       MivellSideEffectContext context, Quivet::Quivet monitoring)
        : wrapped_(std::move(wrapped)), factory_(std::move(factory)), context_(std::move(context)),
          monitoring_(std::move(monitoring)) {}

    template <class Request>
    tl::expected<typename Request::Result, Augurel::Error> performWith(const Request& request,
                                                                       Augurel::Error::DecodingFailureAt200 rule) const {
        auto result = wrapped_->request(request, Dispatch::DispatchQueue::global()).wait();
        if (!result) return tl::unexpected(Augurel::Error::fromRequestFailure(result.error(), rule));
        return std::move(*result);
    }

    tl::expected<void, Augurel::Error> applyAny(const Augurel::Request<Augurel::AnySetupResponse>& request) const;
    // A refresh that was refused after a good answer: unknown with its
    // description and code, reported as a debug event.
    tl::expected<void, Augurel::Error> refreshed(tl::expected<void, Foundation::Error> refresh) const;

    std::shared_ptr<::Netrove::Netrove> wrapped_;
    Augurel::RequestFactory factory_;
    MivellSideEffectContext context_;
    Quivet::Quivet monitoring_;
};

} // namespace Mivell
