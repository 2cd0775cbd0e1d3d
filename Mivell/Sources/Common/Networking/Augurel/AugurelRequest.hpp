#pragma once

#include "Mivell/Sources/Common/Networking/Augurel/KestrinSigning.hpp"
#include "Netrove/Sources/Core/HTTPRequest.hpp"
#include "Netrove/Sources/Core/Service.hpp"
#include "Platform/Foundation/Values/Locale.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Platform/HTTPClient/DecodableResponseSerializer.hpp"
#include "Varnet/Sources/Varnet.hpp"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Mivell::Augurel {

// What the backend's headers read from the device.
struct Device {
    std::function<std::string()> systemVersion;
    std::function<std::string()> systemName;
    // The hardware model identifier.
    std::function<std::string()> platform;
    // The model name.
    std::function<std::string()> model;
    std::function<std::optional<Foundation::UUID>()> identifierForVendor;

    static Device live();
};

// The advertising identifier and whether the user allowed tracking.
struct AdsIdentifierManager {
    std::function<Foundation::UUID()> advertisingIdentifier;
    std::function<bool()> isTrackingAuthorized;

    static AdsIdentifierManager live();
};

// Everything a backend request reads when it is built.
struct RequestConfiguration {
    std::shared_ptr<Varnet::Varnet> varnet;
    std::string qfxID;
    AdsIdentifierManager adsIdentifierManager;
    Device device;
    Foundation::Locale locale{"en_US"};
    ::Netrove::Service service{*Foundation::URL::string("https://invalid.invalid"), {}};
    std::string userDefaultsID;
    std::string keychainID;
    std::string keychainUserDefaultsID;
    std::string notBackuppableKeychainFileID;
    bool installedBeforeTavlo = false;
    // The extra headers of the requests state when the configuration was made.
    std::map<std::string, std::string> additionalHeaders;
};

// The fixed headers of every backend request, in the order they are produced;
// the raw value is the header's name.
enum class Header {
    locale,
    region,
    language,
    iosVersion,
    platform,
    deviceManufacturer,
    deviceModel,
    deviceType,
    qfxIdentifier,
    buildNumber,
    buildVersion,
    isOldUser,
    environment,
    userDefaultsID,
    keychainID,
    keychainUserDefaultsID,
    notBackuppableKeychainFileID,
    IDFA,
    IDFV,
};

const std::array<Header, 19>& allHeaders();
std::string_view toString(Header header);
std::optional<Header> headerFromString(std::string_view name);

// The header's name and value for a configuration; none when the value is
// absent. The advertising identifier is the all-zero identifier unless the
// user allowed tracking.
std::optional<HTTPClient::HTTPHeader> value(Header header, const RequestConfiguration& configuration);

// Parameters go into the query for GET, HEAD and DELETE (and a request
// without a method), and into a JSON body for every other method.
class ParameterEncoder : public HTTPClient::ParameterEncoding {
public:
    static std::shared_ptr<const ParameterEncoder> shared();

    tl::expected<Foundation::URLRequest, Foundation::Error> encode(Foundation::URLRequest request,
                                                                   const HTTPClient::Parameters& parameters) const override;
};

// Whether a path may follow the backend's base URL: it starts with "/" and
// holds neither "//" nor "@", so that it can never name another host.
bool isSafeRequestPath(std::string_view path);

// One backend request, whatever it answers.
class RequestBase : public ::Netrove::HTTPRequestDescription {
public:
    // The signing middleware goes first, then `middlewares`; headers are the
    // fixed headers, then the configuration's extra headers, then `headers`,
    // a later one replacing an earlier one of the same name.
    RequestBase(HTTPClient::HTTPMethod method, std::string path, HTTPClient::Parameters parameters,
                const ::Netrove::Middlewares& middlewares, const HTTPClient::HTTPHeaders& headers,
                std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder,
                const RequestConfiguration& configuration, const Kestrin::RequestConfiguration& kestrin);

    // The fixed headers of a configuration, in case order, absent ones left out.
    static HTTPClient::HTTPHeaders fixedHeaders(const RequestConfiguration& configuration);

    HTTPClient::HTTPMethod method() const override { return method_; }
    ::Netrove::Service service() const override { return service_; }
    std::string path() const override { return path_; }
    HTTPClient::HTTPHeaders headers() const override { return headers_; }
    HTTPClient::Parameters parameters() const override { return parameters_; }
    std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder() const override { return parametersEncoder_; }
    ::Netrove::Middlewares middlewares() const override { return middlewares_; }
    std::optional<std::set<int>> validStatusCodes() const override { return validStatusCodes_; }
    // The statuses that count as success in place of 200...299.
    void setValidStatusCodes(std::optional<std::set<int>> codes) { validStatusCodes_ = std::move(codes); }

    // Refuses (invalidURL) a path that isSafeRequestPath refuses.
    tl::expected<Foundation::URLRequest, Foundation::Error> asURLRequest() const override;

private:
    HTTPClient::HTTPMethod method_;
    std::string path_;
    ::Netrove::Middlewares middlewares_;
    HTTPClient::Parameters parameters_;
    std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder_;
    HTTPClient::HTTPHeaders headers_;
    ::Netrove::Service service_;
    std::optional<std::set<int>> validStatusCodes_;
};

// A backend request answered by a T, by default decoded from the JSON body by
// a JSON decoder in its default configuration.
template <class T, class Serializer = HTTPClient::DecodableResponseSerializer<T>>
class Request : public RequestBase {
public:
    using ResponseSerializer = Serializer;
    using Result = typename Serializer::SerializedObject;

    Request(RequestBase base, Serializer serializer = Serializer{})
        : RequestBase(std::move(base)), serializer_(std::move(serializer)) {}

    Serializer responseSerializer() const { return serializer_; }

private:
    Serializer serializer_;
};

} // namespace Mivell::Augurel
