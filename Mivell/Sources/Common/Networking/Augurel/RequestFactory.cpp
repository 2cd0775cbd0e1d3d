/*
 * Builds the backend's requests, each as a fixed combination of HTTP method, path, body and answer
 * type. The named methods, including those of Legal, call the request template, which has base add
 * the factory's two configurations. Bodies start as small models whose coding keys give the JSON
 * names, and parametersOf turns them into request parameters. Making a request sends nothing; that
 * is left to the caller.
 */
#include "Mivell/Sources/Common/Networking/Augurel/RequestFactory.hpp"

#include "Netrove/Sources/Core/JSONRequest.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"

namespace Mivell {

const Foundation::CodingKeys<Models::Augurel::ReengagementInfo>& Models::Augurel::ReengagementInfo::codingKeys() {
    // The table is built once, on the first call, and lives until the program ends, so the
    // returned reference stays valid. The strings are the names the backend reads; renaming a
    // member is harmless, renaming a key is not.
    static const Foundation::CodingKeys<ReengagementInfo> keys{
        {"campaign_id", &ReengagementInfo::campaignID},
        {"revanel_user_id", &ReengagementInfo::revanelUserID},
        {"checksum", &ReengagementInfo::checksum},
    };
    return keys;
}

namespace Augurel {
namespace {

using Method = HTTPClient::HTTPMethod;

struct LegalVersion {
    std::string version;
    static const Foundation::CodingKeys<LegalVersion>& codingKeys() {
        static const Foundation::CodingKeys<LegalVersion> keys{{"version", &LegalVersion::version}};
        return keys;
    }
};

// Nests one version object per text, for example
// {"privacy_policy":{"version":"5"},"terms_of_service":{"version":"7"}}.
struct FirstLegalAcceptance {
    LegalVersion privacyPolicy;
    LegalVersion termsOfService;
    static const Foundation::CodingKeys<FirstLegalAcceptance>& codingKeys() {
        static const Foundation::CodingKeys<FirstLegalAcceptance> keys{
            {"privacy_policy", &FirstLegalAcceptance::privacyPolicy},
            {"terms_of_service", &FirstLegalAcceptance::termsOfService},
        };
        return keys;
    }
};

// Unlike LegalVersion, this body also carries the decision: {"version":"7","accepted":true}.
struct TermsOfServiceAcceptance {
    std::string version;
    bool accepted = true;
    static const Foundation::CodingKeys<TermsOfServiceAcceptance>& codingKeys() {
        static const Foundation::CodingKeys<TermsOfServiceAcceptance> keys{
            {"version", &TermsOfServiceAcceptance::version},
            {"accepted", &TermsOfServiceAcceptance::accepted},
        };
        return keys;
    }
};

// A body model as the request's parameters, as the platform's JSON encoder
// writes it.
template <Foundation::Encodable Model>
HTTPClient::Parameters parametersOf(const Model& model) {
    return ::Netrove::parametersOfEncodedBody(Foundation::JSONEncoder().encode(model));
}

} // namespace

RequestBase RequestFactory::base(HTTPClient::HTTPMethod method, std::string path, HTTPClient::Parameters parameters,
                                 const ::Netrove::Middlewares& middlewares, const HTTPClient::HTTPHeaders& headers,
                                 std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder) const {
    // The single place where the configurations join a request, so what every request shares is
    // changed here.
    return RequestBase(std::move(method), std::move(path), std::move(parameters), middlewares, headers,
                       std::move(parametersEncoder), augurel, kestrin);
}

// Gives the header's reengageRequest template a way to parametersOf, which is visible only inside
// this source file.
HTTPClient::Parameters RequestFactory::reengagementParameters(const Models::Augurel::ReengagementInfo& info) {
    return parametersOf(info);
}

// Asks the same path as setupRequest but decodes only the framework's settings, so the caller
// needs no app settings type.
Request<AnySetupResponse> RequestFactory::anySetupRequest() const {
    return request<AnySetupResponse>(Method::get, "/v2/users/setup");
}
// The underscore is there because delete is a C++ keyword.
Request<AnySetupResponse> RequestFactory::deleteSecretUserRequest() const {
    return request<AnySetupResponse>(Method::delete_, "/v2/secret/users");
}
Request<std::vector<Experiment>> RequestFactory::secretExperimentsRequest() const {
    return request<std::vector<Experiment>>(Method::get, "/v2/secret/experiments");
}
// The map itself is the body, with no key wrapped around it, and can hold only one segment for
// each name.
Request<AnySetupResponse> RequestFactory::updateSecretExperimentsRequest(const std::map<std::string, std::int64_t>& segments) const {
    return request<AnySetupResponse>(Method::put, "/v2/secret/experiments", parametersOf(segments));
}
Request<LTVEstimateResponse> RequestFactory::ltvEstimateRequest() const {
    return request<LTVEstimateResponse>(Method::get, "/v2/rpft-estimate");
}
Request<AdNetworkResponse> RequestFactory::adNetworkRequest() const {
    return request<AdNetworkResponse>(Method::get, "/v2/marketing/skan");
}

Request<AnySetupResponse> RequestFactory::Legal::firstAcceptanceRequest(const std::string& privacyPolicyVersion,
                                                                        const std::string& termsOfServiceVersion) const {
    // Both versions are plain strings, so swapping them would still compile; the privacy policy
    // must come first to match the order of the members.
    return factory.request<AnySetupResponse>(
        Method::post, "/v2/users/legal",
        parametersOf(FirstLegalAcceptance{{privacyPolicyVersion}, {termsOfServiceVersion}}));
}
// Calling this always reports an acceptance; there is no parameter for a refusal.
Request<AnySetupResponse> RequestFactory::Legal::termsOfServiceRequest(const std::string& version) const {
    return factory.request<AnySetupResponse>(Method::post, "/v2/users/terms_of_service",
                                             parametersOf(TermsOfServiceAcceptance{version, true}));
}
// Sends the version alone, as {"version":"5"}, without an accepted flag.
Request<AnySetupResponse> RequestFactory::Legal::privacyNoticeRequest(const std::string& version) const {
    return factory.request<AnySetupResponse>(Method::post, "/v2/users/privacy_notice", parametersOf(LegalVersion{version}));
}
// This and the three requests below pass no parameters; the method and path alone say what is to
// change.
Request<AnySetupResponse> RequestFactory::Legal::deleteSecretTermsOfServiceRequest() const {
    return factory.request<AnySetupResponse>(Method::delete_, "/v2/secret/terms_of_service");
}
Request<AnySetupResponse> RequestFactory::Legal::putSecretTermsOfServiceRequest() const {
    return factory.request<AnySetupResponse>(Method::put, "/v2/secret/terms_of_service");
}
Request<AnySetupResponse> RequestFactory::Legal::putSecretPrivacyNoticeRequest() const {
    return factory.request<AnySetupResponse>(Method::put, "/v2/secret/privacy_notice");
}
Request<AnySetupResponse> RequestFactory::Legal::deleteSecretPrivacyNoticeRequest() const {
    return factory.request<AnySetupResponse>(Method::delete_, "/v2/secret/privacy_notice");
}

} // namespace Augurel
} // namespace Mivell
