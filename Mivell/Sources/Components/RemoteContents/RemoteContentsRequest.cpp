/*
 * Builds the metadata request in three steps. RequestFactory::make copies what is needed from the
 * environment and the app state, metadataRequest turns that copy into a path and headers, and
 * asURLRequest checks the header values before the base class makes the URL request.
 */
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsRequest.hpp"

#include "Mivell/Sources/Common/Bridge/MivellSideEffectContext.hpp"
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsEnvironment.hpp"
#include "Varnet/Sources/Varnet.hpp"

namespace Mivell::RemoteContents {

namespace {
// Indexed by the enum's value, so the order must follow that of Header.
constexpr std::array<std::string_view, 6> headerNames{"Qfx-Id", "Language", "Locale", "Deployment", "Build", "Tag"};
} // namespace

std::string_view rawValue(Header header) { return headerNames[static_cast<std::size_t>(header)]; }

std::optional<Header> headerFromRawValue(std::string_view name) {
    for (Header header : allHeaders)
        if (rawValue(header) == name) return header;
    return std::nullopt;
}

std::optional<HTTPClient::HTTPHeader> RequestConfiguration::header(Header header) const {
    auto made = [header](std::string value) {
        return std::optional<HTTPClient::HTTPHeader>(HTTPClient::HTTPHeader{std::string(rawValue(header)), std::move(value)});
    };
    switch (header) {
    case Header::qfxIdentifier: return made(qfxID);
    // Sends the first non-empty part of the identifier between underscores: "en_US" gives "en",
    // and "_US" skips the empty part and gives "US". An empty identifier leaves the header out.
    case Header::language: {
        const std::string& identifier = locale.identifier();
        std::size_t start = 0;
        while (start < identifier.size()) {
            // When no underscore follows, find gives npos, and min turns it into the end of the
            // text.
            const std::size_t end = std::min(identifier.find('_', start), identifier.size());
            if (end > start) return made(identifier.substr(start, end - start));
            start = end + 1;
        }
        return std::nullopt;
    }
    // Carries the region code alone, not the whole locale identifier.
    case Header::locale: {
        auto region = locale.regionCode();
        if (!region) return std::nullopt;
        return made(*region);
    }
    case Header::deployment:
        if (!forceDeploymentID) return std::nullopt;
        return made(std::to_string(*forceDeploymentID));
    case Header::build: {
        auto build = varnet ? varnet->bundleVersion() : std::nullopt;
        if (!build) return std::nullopt;
        return made(*build);
    }
    case Header::tag:
        if (!endpoint.developmentTag) return std::nullopt;
        return made(*endpoint.developmentTag);
    }
    return std::nullopt;
}

Foundation::Error unsafeHeaderError(std::string_view name) {
    return Foundation::Error("Mivell.RemoteContents.Request", 1,
                             "The value of the header " + std::string(name) + " holds a line break or a NUL");
}

// The explicit length of 3 keeps the NUL in the searched set; a plain literal would end before it.
// The first offending header stops the request, and the error gives its name but not its value.
tl::expected<Foundation::URLRequest, Foundation::Error> Request::asURLRequest() const {
    for (const auto& header : headers_)
        if (header.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return tl::unexpected(unsafeHeaderError(header.name));
    return ModelResponseSerializer::asURLRequest();
}

RequestFactory RequestFactory::make(const MivellSideEffectContext& context) {
    auto environment = remoteContentsEnvironment(context);
    RequestFactory factory{{}, environment->contentServiceURL};
    factory.remoteContentConfiguration.varnet = environment->varnet;
    factory.remoteContentConfiguration.locale = environment->locale();
    factory.remoteContentConfiguration.forceDeploymentID = environment->configuration.forceMercantaDeploymentID;
    // Held in a local so that the state outlives the copying of the endpoint below.
    auto state = context.getAnyStateWithMivell()();
    factory.remoteContentConfiguration.endpoint = state->internalMivellState().secretMenu().mercantaEndpoint;
    factory.remoteContentConfiguration.qfxID = environment->qfxID;
    return factory;
}

Request RequestFactory::metadataRequest() const {
    const auto& configuration = remoteContentConfiguration;
    HTTPClient::HTTPHeaders headers;
    for (Header header : allHeaders)
        if (auto made = configuration.header(header)) headers.push_back(std::move(*made));
    // The same tag selects the path here and fills the Tag header, so the two agree.
    return Request(serviceURL, configuration.endpoint.developmentTag ? "/public/development" : "/public/data",
                   std::move(headers));
}

} // namespace Mivell::RemoteContents
