#pragma once

#include "Mivell/Sources/Common/Models/RemoteContents/RemoteContentsModels.hpp"
#include "Mivell/Sources/Common/Models/SecretMenu/SecretMenuState.hpp"
#include "Netrove/Sources/Core/JSONRequest.hpp"
#include "Platform/Foundation/Values/Locale.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Varnet {
class Varnet;
}

namespace Mivell {
class MivellSideEffectContext;
}

namespace Mivell::RemoteContents {

// The headers with which the app describes itself to the content service, in
// the order they go on the request.
enum class Header { qfxIdentifier, language, locale, deployment, build, tag };
inline constexpr std::array<Header, 6> allHeaders{Header::qfxIdentifier, Header::language, Header::locale,
                                                  Header::deployment,    Header::build,    Header::tag};
// "Qfx-Id", "Language", "Locale", "Deployment", "Build", "Tag".
std::string_view rawValue(Header header);
std::optional<Header> headerFromRawValue(std::string_view name);

// What the metadata request is made from.
struct RequestConfiguration {
    using MercantaEndpoint = SecretMenuState::MercantaEndpoint;

    std::shared_ptr<Varnet::Varnet> varnet;
    Foundation::Locale locale{"en_US"};
    std::optional<std::int64_t> forceDeploymentID;
    MercantaEndpoint endpoint = MercantaEndpoint::production();
    std::string qfxID;

    // The (name, value) of one header, or nothing when it is left out.
    std::optional<HTTPClient::HTTPHeader> header(Header header) const;
};

// The metadata request: GET "/public/data", or "/public/development" for a
// development endpoint (its tag goes only in the "Tag" header), on the
// content service alone, 60 s, no middlewares, answered by the metadata.
class Request final : public ::Netrove::ModelResponseSerializer<Models::RemoteContents::Metadata> {
public:
    Request(Foundation::URL serviceURL, std::string path, HTTPClient::HTTPHeaders headers)
        : serviceURL_(std::move(serviceURL)), path_(std::move(path)), headers_(std::move(headers)) {}

    HTTPClient::HTTPMethod method() const override { return HTTPClient::HTTPMethod::get; }
    ::Netrove::Service service() const override { return ::Netrove::Service(serviceURL_, {}); }
    std::string path() const override { return path_; }
    HTTPClient::HTTPHeaders headers() const override { return headers_; }
    double timeoutInterval() const override { return 60; }

    // Refuses, before anything is sent, a header value holding CR, LF or NUL.
    tl::expected<Foundation::URLRequest, Foundation::Error> asURLRequest() const override;

private:
    Foundation::URL serviceURL_;
    std::string path_;
    HTTPClient::HTTPHeaders headers_;
};

// The error of a refused header value (domain "Mivell.RemoteContents.Request").
Foundation::Error unsafeHeaderError(std::string_view name);

struct RequestFactory {
    RequestConfiguration remoteContentConfiguration;
    Foundation::URL serviceURL;

    // From the side effect's context: the bundle, the locale, the forced
    // deployment, the secret menu's endpoint and the app's identifier.
    static RequestFactory make(const MivellSideEffectContext& context);

    Request metadataRequest() const;
};

} // namespace Mivell::RemoteContents
