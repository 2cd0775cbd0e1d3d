/*
 * Supplies the words and conversions behind the content models. Both error types follow one path:
 * description() makes the text and toError() wraps it, with a type name and a numeric code, in a
 * Foundation::Error. The rest maps raw numbers to expiration types, names the JSON keys of
 * Metadata and compares reading errors.
 */
#include "Mivell/Sources/Common/Models/RemoteContents/RemoteContentsModels.hpp"


namespace Mivell::Models::RemoteContents {

std::optional<ExpirationType> expirationTypeFromRawValue(long long rawValue) {
    // The range must match the enumerators 0 to 3; casting 4 would give a value that has no name.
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
    // The code is the enumerator's position, 0 for noMetadataAvailable up to 5 for
    // contentURLIsNotHTTPS, so reordering the enumeration changes the codes.
    return Foundation::Error::typed(error, "Mivell.Models.RemoteContents.LoadingError", static_cast<long>(error),
                                    std::string(description(error)));
}

const Foundation::CodingKeys<Metadata>& Metadata::codingKeys() {
    static const Foundation::CodingKeys<Metadata> keys{
        {"deployment_id", &Metadata::deploymentId},
        {"json_url", &Metadata::jsonURL},
        {"timestamp", &Metadata::timestamp},
        {"language", &Metadata::language},
    };
    return keys;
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
    // The code is the position in the variant: 0 for a decoding error, 1 for a missing resource, 2
    // for no content.
    return Foundation::Error::typed(*this, "Mivell.RemoteContents.Error", static_cast<long>(value_.index()),
                                    description());
}

bool operator==(const Error& a, const Error& b) {
    // With the cases known to be equal, the as<>() calls on b below cannot return null.
    if (a.value_.index() != b.value_.index()) return false;
    if (const auto* decoding = a.as<Error::DecodingError>())
        return decoding->resourceName == b.as<Error::DecodingError>()->resourceName;
    if (const auto* missing = a.as<Error::MissingResource>())
        return missing->resourceName == b.as<Error::MissingResource>()->resourceName;
    return true;
}

} // namespace Mivell::RemoteContents
