/*
 * Builds backend requests: a RequestBase takes a configuration, works out its headers and
 * middlewares once in the constructor, and later hands them out through its accessors. The fixed
 * headers come from value(), which maps each Header to a text read from the configuration or the
 * device, and leaves out those without one. Extra headers and the caller's own are laid over them
 * by name. ParameterEncoder chooses between query and JSON body by method, and asURLRequest checks
 * the path before the base class builds the URL request.
 */
#include "Mivell/Sources/Common/Networking/Augurel/AugurelRequest.hpp"

#include "Mornel/Sources/Extensions/UIDevicePlatform.hpp"
#include "Platform/AdSupport/ASIdentifierManager.hpp"
#include "Platform/AdSupport/ATTrackingManager.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"

#include <utility>

namespace Mivell::Augurel {
namespace {

// Rows follow the order of the Header enum, since toString() indexes by the enum's value. The
// order also fixes that of allHeaders(), whose array size of 19 has to change together with this
// table.
constexpr std::pair<Header, std::string_view> headerNames[] = {
    {Header::locale, "Locale"},
    {Header::region, "Country"},
    {Header::language, "Language"},
    {Header::iosVersion, "OS-Version"},
    {Header::platform, "Platform"},
    {Header::deviceManufacturer, "Device-Manufacturer"},
    {Header::deviceModel, "Device-Model"},
    {Header::deviceType, "Device-Type"},
    {Header::qfxIdentifier, "Qfx-Id"},
    {Header::buildNumber, "Build-Number"},
    {Header::buildVersion, "Build-Version"},
    {Header::isOldUser, "Is-Old-User"},
    {Header::environment, "Environment"},
    {Header::userDefaultsID, "Userdefaults-Id"},
    {Header::keychainID, "Keychain-Id"},
    {Header::keychainUserDefaultsID, "Keychain-Userdefaults-Id"},
    {Header::notBackuppableKeychainFileID, "Not-Backup-Keychain-File-Id"},
    {Header::IDFA, "IDFA"},
    {Header::IDFV, "IDFV"},
};

// The comparison is exact, so a lower-case "get" counts as a method with a body.
bool encodesInQuery(const std::string& method) {
    return method.empty() || method == "GET" || method == "HEAD" || method == "DELETE";
}

} // namespace

// The members are functions, so the device is asked when a header is worked out and not when this
// value is made.
Device Device::live() {
    return Device{[] { return UIKit::UIDevice::current().systemVersion(); },
                  [] { return UIKit::UIDevice::current().systemName(); },
                  [] { return Mornel::platform(); },
                  [] { return UIKit::UIDevice::current().model(); },
                  [] { return UIKit::UIDevice::current().identifierForVendor(); }};
}

AdsIdentifierManager AdsIdentifierManager::live() {
    return AdsIdentifierManager{[] { return AdSupport::ASIdentifierManager::shared().advertisingIdentifier(); },
                                [] {
                                    return AdSupport::ATTrackingManager::trackingAuthorizationStatus() ==
                                           AdSupport::ATTrackingManager::AuthorizationStatus::authorized;
                                }};
}

const std::array<Header, 19>& allHeaders() {
    // Built on the first call and shared afterwards; C++ makes the initialisation of a local
    // static safe across threads.
    static const std::array<Header, 19> headers = [] {
        std::array<Header, 19> all{};
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = headerNames[i].first;
        return all;
    }();
    return headers;
}

std::string_view toString(Header header) { return headerNames[static_cast<std::size_t>(header)].second; }

std::optional<Header> headerFromString(std::string_view name) {
    // Exact match including case: "Locale" is found, "locale" is not.
    for (const auto& [header, raw] : headerNames)
        if (raw == name) return header;
    return std::nullopt;
}

std::optional<HTTPClient::HTTPHeader> value(Header header, const RequestConfiguration& configuration) {
    // Joins the header's name to its text and passes an absent text on as no header at all, so the
    // cases below need no checks of their own.
    auto pair = [header](std::optional<std::string> text) -> std::optional<HTTPClient::HTTPHeader> {
        if (!text) return std::nullopt;
        return HTTPClient::HTTPHeader{std::string(toString(header)), std::move(*text)};
    };
    const auto& c = configuration;
    switch (header) {
    case Header::locale: return pair(c.locale.identifier());
    case Header::region: return pair(c.locale.regionCode());
    case Header::language: return pair(c.locale.languageCode());
    case Header::iosVersion: return pair(c.device.systemVersion());
    case Header::platform: return pair(c.device.systemName());
    case Header::deviceManufacturer: return pair("Apple");
    case Header::deviceModel: return pair(c.device.platform());
    case Header::deviceType: return pair(c.device.model());
    case Header::qfxIdentifier: return pair(c.qfxID);
    // Without a varnet both build headers are left out, whereas the environment header below is
    // still sent, as "Production".
    case Header::buildNumber: return pair(c.varnet ? c.varnet->bundleVersion() : std::nullopt);
    case Header::buildVersion: return pair(c.varnet ? c.varnet->appVersion() : std::nullopt);
    case Header::isOldUser: return pair(c.installedBeforeTavlo ? "true" : "false");
    case Header::environment:
        return pair(c.varnet && c.varnet->environment() == Varnet::Varnet::Environment::debug ? "Development" : "Production");
    case Header::userDefaultsID: return pair(c.userDefaultsID);
    case Header::keychainID: return pair(c.keychainID);
    case Header::keychainUserDefaultsID: return pair(c.keychainUserDefaultsID);
    case Header::notBackuppableKeychainFileID: return pair(c.notBackuppableKeychainFileID);
    case Header::IDFA: {
        // Without the user's permission the backend sees the all-zero identifier.
        const bool authorized = c.adsIdentifierManager.isTrackingAuthorized && c.adsIdentifierManager.isTrackingAuthorized();
        // The identifier is asked for only after permission is confirmed. A missing
        // isTrackingAuthorized function counts as no permission, but once it answers true,
        // advertisingIdentifier has to be set, because calling an empty std::function throws.
        const Foundation::UUID identifier = authorized ? c.adsIdentifierManager.advertisingIdentifier()
                                                       : Foundation::UUID(Foundation::UUID::Bytes{});
        return pair(identifier.uuidString());
    }
    case Header::IDFV: {
        // This function may be unset, which leaves the header out. The other Device functions are
        // called without a check and have to be set.
        auto identifier = c.device.identifierForVendor ? c.device.identifierForVendor() : std::nullopt;
        return pair(identifier ? std::optional(identifier->uuidString()) : std::nullopt);
    }
    }
    // Reached only by a value outside the enum, as each enumerator returns in the switch.
    return std::nullopt;
}

std::shared_ptr<const ParameterEncoder> ParameterEncoder::shared() {
    static const auto encoder = std::make_shared<const ParameterEncoder>();
    return encoder;
}

tl::expected<Foundation::URLRequest, Foundation::Error> ParameterEncoder::encode(Foundation::URLRequest request,
                                                                                 const HTTPClient::Parameters& parameters) const {
    if (encodesInQuery(request.httpMethod)) {
        // The destination is named explicitly so that the parameters land in the query whichever
        // of the listed methods is used.
        static const HTTPClient::URLEncoding query(HTTPClient::URLEncoding::Destination::queryString);
        return query.encode(std::move(request), parameters);
    }
    return HTTPClient::JSONEncoding::defaultEncoding()->encode(std::move(request), parameters);
}

bool isSafeRequestPath(std::string_view path) {
    // The empty check comes first because front() on an empty view is undefined. "/v1/setup"
    // passes, while "v1/setup", "/v1//setup" and "/v1/@setup" are refused.
    return !path.empty() && path.front() == '/' && path.find("//") == std::string_view::npos &&
           path.find('@') == std::string_view::npos;
}

// Headers are settled here, so a request already built does not notice later changes to the
// configuration or the tracking permission. A null parametersEncoder selects the shared
// ParameterEncoder.
RequestBase::RequestBase(HTTPClient::HTTPMethod method, std::string path, HTTPClient::Parameters parameters,
                         const ::Netrove::Middlewares& middlewares, const HTTPClient::HTTPHeaders& headers,
                         std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder,
                         const RequestConfiguration& configuration, const Kestrin::RequestConfiguration& kestrin)
    : method_(std::move(method)),
      path_(std::move(path)),
      parameters_(std::move(parameters)),
      parametersEncoder_(parametersEncoder ? std::move(parametersEncoder) : ParameterEncoder::shared()),
      service_(configuration.service) {
    middlewares_.push_back(std::make_shared<Kestrin::SigningMiddleware>(kestrin));
    middlewares_.insert(middlewares_.end(), middlewares.begin(), middlewares.end());

    // Later insertions replace earlier ones of the same (exact) name.
    std::map<std::string, std::string> merged;
    // Three layers, weakest first: if the fixed headers give Region "US" under "Country" and the
    // caller passes "Country" with "DE", "DE" is sent. Names differing in case are separate keys
    // here, so "country" would stand beside "Country".
    for (auto& header : fixedHeaders(configuration)) merged.insert_or_assign(std::move(header.name), std::move(header.value));
    for (const auto& [name, text] : configuration.additionalHeaders) merged.insert_or_assign(name, text);
    for (const auto& header : headers) merged.insert_or_assign(header.name, header.value);
    // The map yields its entries sorted by name, so headers_ is in that order and not in the order
    // of the enum.
    for (auto& [name, text] : merged) headers_.push_back({name, std::move(text)});
}

HTTPClient::HTTPHeaders RequestBase::fixedHeaders(const RequestConfiguration& configuration) {
    HTTPClient::HTTPHeaders headers;
    for (auto header : allHeaders())
        if (auto pair = value(header, configuration)) headers.push_back(std::move(*pair));
    return headers;
}

tl::expected<Foundation::URLRequest, Foundation::Error> RequestBase::asURLRequest() const {
    // Checked here because the constructor has no way to return an error; a refused path surfaces
    // when the request is turned into a URL request.
    if (!isSafeRequestPath(path_))
        return tl::make_unexpected(HTTPClient::makeClientError(
            HTTPClient::ClientError::Kind::invalidURL,
            "a backend request path must start with \"/\" and hold neither \"//\" nor \"@\": " + path_));
    return HTTPRequestDescription::asURLRequest();
}

} // namespace Mivell::Augurel
