/*
 * Converts remote-contents values between their typed form and what goes outside: raw numbers,
 * metadata JSON and Foundation errors. The JSON reader reports trouble by throwing, and
 * decodeMetadata turns that into a returned error. Both error types carry their case's position as
 * the numeric code and their description as the text.
 */
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsModels.hpp"

#include "Mivell/Sources/Components/RemoteContents/Internals/ResourceCodingImpl.hpp"

namespace Mivell::Models::RemoteContents {

// The range is checked before the cast: 3 gives a value, while -1 and 4 give nothing. The upper
// bound has to move when a case is added.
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
    }
    return {};
}

Foundation::Error toError(LoadingError error) {
    return Foundation::Error::typed(error, "Mivell.Models.RemoteContents.LoadingError", static_cast<long>(error),
                                    std::string(description(error)));
}

tl::expected<Metadata, Foundation::Error> decodeMetadata(std::string_view json) {
    using namespace Mivell::Internals;
    // Keys are read in the order below and the first failure ends the reading, so with several bad
    // keys only the first is reported. Only DecodingFailure is caught; another exception would
    // reach the caller.
    try {
        const Json root = parseJSON(json);
        const ObjectReader reader(root, "Metadata");
        const std::int64_t deploymentId = reader.integer("deployment_id");
        Foundation::URL jsonURL = reader.url("json_url");
        const double timestamp = reader.number("timestamp");
        return Metadata{deploymentId, std::move(jsonURL), timestamp, reader.optionalString("language")};
    } catch (const DecodingFailure& failure) {
        return tl::unexpected(failure.toError());
    }
}

std::string encodeMetadata(const Metadata& metadata) {
    using namespace Mivell::Internals;
    Json object = Json::object();
    ObjectWriter writer(object);
    writer.set("deployment_id", Json(metadata.deploymentId));
    writer.set("json_url", metadata.jsonURL);
    writer.set("timestamp", Json(metadata.timestamp));
    // An absent language leaves the key out, which decodeMetadata reads back as absent.
    if (metadata.language) writer.set("language", Json(*metadata.language));
    return object.dump();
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
    // The code is the index of the held alternative, so reordering the alternatives changes the
    // reported codes.
    return Foundation::Error::typed(*this, "Mivell.RemoteContents.Error", static_cast<long>(value_.index()),
                                    description());
}

// Compares the kind and the resource name only: two decoding errors for the same resource are
// equal even when their underlying errors differ. The index check comes first, so the lookups in b
// below cannot give null.
bool operator==(const Error& a, const Error& b) {
    if (a.value_.index() != b.value_.index()) return false;
    if (const auto* decoding = a.as<Error::DecodingError>())
        return decoding->resourceName == b.as<Error::DecodingError>()->resourceName;
    if (const auto* missing = a.as<Error::MissingResource>())
        return missing->resourceName == b.as<Error::MissingResource>()->resourceName;
    return true;
}

} // namespace Mivell::RemoteContents
