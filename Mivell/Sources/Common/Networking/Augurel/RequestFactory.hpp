/*
 * Declares the factory for the backend's requests and the data of a re-engagement link. Every
 * request goes through the request template, which gets the untyped part from base and then adds
 * the answer type and its serializer. The methods that depend on the app's settings type are
 * templates and so are defined here, while the others are compiled once in the source file. Legal
 * groups the legal requests and borrows the factory it came from.
 */
#pragma once

#include "Mivell/Sources/Common/Networking/Augurel/AugurelRequest.hpp"
#include "Mivell/Sources/Common/Networking/Augurel/AugurelResponses.hpp"
#include "Mivell/Sources/Common/Networking/Augurel/SetupResponse.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Mivell {

namespace Models::Augurel {
// What a re-engagement link carries, sent as it is.
struct ReengagementInfo {
    std::string campaignID;
    std::string revanelUserID;
    std::string checksum;
    // Maps the three members to their JSON names; a new member is not sent until it is added to
    // that table.
    static const Foundation::CodingKeys<ReengagementInfo>& codingKeys();
    friend bool operator==(const ReengagementInfo&, const ReengagementInfo&) = default;
};
} // namespace Models::Augurel

namespace Augurel {

// Makes the backend's requests, all with the same configuration and signing.
struct RequestFactory {
    // Both configurations are read each time a request is made, so they must be filled in before
    // the first request method is called.
    RequestConfiguration augurel;
    Kestrin::RequestConfiguration kestrin;

    // Any request; the path must start with "/" and hold neither "//" nor "@"
    // (a request with another path fails when it is sent, before anything goes out).
    template <class T, class Serializer = HTTPClient::DecodableResponseSerializer<T>>
    Request<T, Serializer> request(HTTPClient::HTTPMethod method, std::string path, HTTPClient::Parameters parameters = {},
                                   const ::Netrove::Middlewares& middlewares = {}, const HTTPClient::HTTPHeaders& headers = {},
                                   Serializer responseSerializer = Serializer{},
                                   std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder = nullptr,
                                   std::optional<std::set<int>> validStatusCodes = std::nullopt) const {
        // Everything that does not depend on T or Serializer is done in base, which keeps the
        // template small.
        auto made = base(std::move(method), std::move(path), std::move(parameters), middlewares, headers,
                         std::move(parametersEncoder));
        // Passed on even when it is nullopt, which means the caller named no set of codes of its
        // own.
        made.setValidStatusCodes(std::move(validStatusCodes));
        return Request<T, Serializer>(std::move(made), std::move(responseSerializer));
    }

    template <class AppSettings>
    Request<SetupResponse<AppSettings>> setupRequest() const {
        // AppSettings is decoded from the same "settings" object as the framework's own settings,
        // so it has to be decodable from there.
        return request<SetupResponse<AppSettings>>(HTTPClient::HTTPMethod::get, "/v2/users/setup");
    }
    Request<AnySetupResponse> anySetupRequest() const;
    Request<AnySetupResponse> deleteSecretUserRequest() const;
    Request<std::vector<Experiment>> secretExperimentsRequest() const;
    Request<AnySetupResponse> updateSecretExperimentsRequest(const std::map<std::string, std::int64_t>& segments) const;
    Request<LTVEstimateResponse> ltvEstimateRequest() const;
    Request<AdNetworkResponse> adNetworkRequest() const;
    template <class AppSettings>
    Request<SetupResponse<AppSettings>> reengageRequest(const Models::Augurel::ReengagementInfo& info) const {
        // The answer has the same shape as that of setupRequest, so a caller can handle both in
        // the same way.
        return request<SetupResponse<AppSettings>>(HTTPClient::HTTPMethod::post, "/v2/marketing/re-engage",
                                                   reengagementParameters(info));
    }

    // The legal requests.
    struct Legal {
        // A reference, not a copy: the factory must outlive this object. It also means that a
        // Legal cannot be assigned to.
        const RequestFactory& factory;

        Request<AnySetupResponse> firstAcceptanceRequest(const std::string& privacyPolicyVersion,
                                                         const std::string& termsOfServiceVersion) const;
        Request<AnySetupResponse> termsOfServiceRequest(const std::string& version) const;
        Request<AnySetupResponse> privacyNoticeRequest(const std::string& version) const;
        Request<AnySetupResponse> deleteSecretTermsOfServiceRequest() const;
        Request<AnySetupResponse> putSecretTermsOfServiceRequest() const;
        Request<AnySetupResponse> putSecretPrivacyNoticeRequest() const;
        Request<AnySetupResponse> deleteSecretPrivacyNoticeRequest() const;
    };
    // Meant for use in one expression, such as factory.legal().termsOfServiceRequest("7"). Keeping
    // the result of a call on a temporary factory would leave a dangling reference.
    Legal legal() const { return Legal{*this}; }

private:
    RequestBase base(HTTPClient::HTTPMethod method, std::string path, HTTPClient::Parameters parameters,
                     const ::Netrove::Middlewares& middlewares, const HTTPClient::HTTPHeaders& headers,
                     std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder) const;
    // Static because it needs only the link's data, not the configurations.
    static HTTPClient::Parameters reengagementParameters(const Models::Augurel::ReengagementInfo& info);
};

} // namespace Augurel
} // namespace Mivell
