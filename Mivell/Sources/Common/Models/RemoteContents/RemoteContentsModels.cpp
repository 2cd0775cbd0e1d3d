#include "Mivell/Sources/Common/Models/RemoteContents/RemoteContentsModels.hpp"


namespace Mivell::Models::RemoteContents {

std::optional<ExpirationType> expirationTypeFromRawValue(long long rawValue) {
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return static_cast<ExpirationType>(rawValue);
}

std::string_view description(LoadingError error) {
    switch (error) {
    case LoadingError::noMetadataAvailable: return "No metadata available";
    case LoadingError::failedToCopyContent: return "Failed to copy the content";
    case LoadingError::failedToReadContent: return "Failed to read the content";
    case LoadingError::cannotCreateContentDirectory: return "Cannot create content directory";
    case LoadingError::downloadedContentIsNotCompatible: return "Downloaded content is not compatible";
    case LoadingError::contentURLIsNotHTTPS: return "The content URL is not an https address";
    }
    return {};
}

Foundation::Error toError(LoadingError error) {
    return Foundation::Error::typed(error, "Mivell.Models.RemoteContents.LoadingError", static_cast<long>(error),
                                    std::string(description(error)));
}

Foundation::Decoded<Metadata> Metadata::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    auto deploymentId = container->decode<std::int64_t>("deployment_id");
    if (!deploymentId) return tl::unexpected(std::move(deploymentId.error()));
    auto jsonURL = container->decode<Foundation::URL>("json_url");
    if (!jsonURL) return tl::unexpected(std::move(jsonURL.error()));
    auto timestamp = container->decode<double>("timestamp");
    if (!timestamp) return tl::unexpected(std::move(timestamp.error()));
    auto language = container->decodeIfPresent<std::string>("language");
    if (!language) return tl::unexpected(std::move(language.error()));
    return Metadata{*deploymentId, std::move(*jsonURL), *timestamp, std::move(*language)};
}

Foundation::EncodeResult Metadata::encode(const Foundation::Encoder& encoder) const {
    auto container = encoder.container();
    if (auto r = container.encode("deployment_id", deploymentId); !r) return r;
    if (auto r = container.encode("json_url", jsonURL); !r) return r;
    if (auto r = container.encode("timestamp", timestamp); !r) return r;
    return container.encodeIfPresent("language", language);
}

} // namespace Mivell::Models::RemoteContents

namespace Mivell::RemoteContents {

std::string Error::description() const {
    if (const auto* decoding = as<DecodingError>())
        return "Error decoding " + decoding->resourceName + ": " + decoding->error.localizedDescription();
    if (const auto* missing = as<MissingResource>()) return "Missing resource " + missing->resourceName;
    return "No content";
}

Foundation::Error Error::toError() const {
    return Foundation::Error::typed(*this, "Mivell.RemoteContents.Error", static_cast<long>(value_.index()),
                                    description());
}

bool operator==(const Error& a, const Error& b) {
    if (a.value_.index() != b.value_.index()) return false;
    if (const auto* decoding = a.as<Error::DecodingError>())
        return decoding->resourceName == b.as<Error::DecodingError>()->resourceName;
    if (const auto* missing = a.as<Error::MissingResource>())
        return missing->resourceName == b.as<Error::MissingResource>()->resourceName;
    return true;
}

} // namespace Mivell::RemoteContents
