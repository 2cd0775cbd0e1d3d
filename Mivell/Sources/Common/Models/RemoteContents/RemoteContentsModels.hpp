#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Mivell {
class ReflectedFields;
}

namespace Mivell::Models::RemoteContents {

// The identifier of one downloaded content item. Coded as a bare JSON string.
struct ID {
    std::string rawValue;

    ID() = default;
    ID(std::string value) : rawValue(std::move(value)) {}
    ID(const char* value) : rawValue(value) {}

    void reflectFields(ReflectedFields& fields) const;
    friend bool operator==(const ID&, const ID&) = default;
    friend auto operator<=>(const ID& a, const ID& b) { return a.rawValue <=> b.rawValue; }
};

// The resource-type name of one registered record type.
struct Kind {
    std::string rawValue;

    Kind() = default;
    Kind(std::string value) : rawValue(std::move(value)) {}
    Kind(const char* value) : rawValue(value) {}

    friend bool operator==(const Kind&, const Kind&) = default;
};

// Which list of a resource container to read.
enum class ExpirationType { expired = 0, available = 1, future = 2, all = 3 };

std::optional<ExpirationType> expirationTypeFromRawValue(long long rawValue);
inline int rawValue(ExpirationType type) { return static_cast<int>(type); }

// One deployment of the content service.
struct Metadata {
    std::int64_t deploymentId;
    Foundation::URL jsonURL;
    // Seconds since 1 January 1970.
    double timestamp;
    std::optional<std::string> language;

    // "deployment_id", "json_url", "timestamp", and "language" only when there is one.
    static const Foundation::CodingKeys<Metadata>& codingKeys();

    void reflectFields(ReflectedFields& fields) const;

    friend bool operator==(const Metadata&, const Metadata&) = default;
};

// Failures of loading and storing content.
enum class LoadingError {
    noMetadataAvailable,
    failedToCopyContent,
    failedToReadContent,
    cannotCreateContentDirectory,
    downloadedContentIsNotCompatible,
    // The metadata names a content file that is not at an https address.
    contentURLIsNotHTTPS,
};

std::string_view description(LoadingError error);
Foundation::Error toError(LoadingError error);

} // namespace Mivell::Models::RemoteContents

namespace Mivell::RemoteContents {

// Failures of reading resources out of a content document.
class Error {
public:
    struct DecodingError {
        std::string resourceName;
        Foundation::Error error;
    };
    struct MissingResource {
        std::string resourceName;
    };
    struct NoContent {};

    Error(DecodingError value) : value_(std::move(value)) {}
    Error(MissingResource value) : value_(std::move(value)) {}
    Error(NoContent value) : value_(value) {}

    static Error decodingError(std::string resourceName, Foundation::Error error) {
        return DecodingError{std::move(resourceName), std::move(error)};
    }
    static Error missingResource(std::string resourceName) { return MissingResource{std::move(resourceName)}; }
    static Error noContent() { return NoContent{}; }

    const std::variant<DecodingError, MissingResource, NoContent>& value() const { return value_; }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value_); }

    // "Error decoding <name>: <underlying>", "Missing resource <name>", "No content".
    std::string description() const;
    Foundation::Error toError() const;

    // Same case and, for the cases with a payload, the same resource-type name;
    // the underlying error of a decoding error takes no part.
    friend bool operator==(const Error& a, const Error& b);

private:
    std::variant<DecodingError, MissingResource, NoContent> value_;
};

} // namespace Mivell::RemoteContents

// Identifiers and kinds are coded as bare strings.
template <>
struct Foundation::RawRepresentable<Mivell::Models::RemoteContents::ID> {
    using RawValue = std::string;
    static const std::string& rawValue(const Mivell::Models::RemoteContents::ID& id) { return id.rawValue; }
    static std::optional<Mivell::Models::RemoteContents::ID> fromRawValue(std::string raw) { return {{std::move(raw)}}; }
};

template <>
struct Foundation::RawRepresentable<Mivell::Models::RemoteContents::Kind> {
    using RawValue = std::string;
    static const std::string& rawValue(const Mivell::Models::RemoteContents::Kind& kind) { return kind.rawValue; }
    static std::optional<Mivell::Models::RemoteContents::Kind> fromRawValue(std::string raw) { return {{std::move(raw)}}; }
};

template <>
struct std::hash<Mivell::Models::RemoteContents::ID> {
    std::size_t operator()(const Mivell::Models::RemoteContents::ID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};

template <>
struct std::hash<Mivell::Models::RemoteContents::Kind> {
    std::size_t operator()(const Mivell::Models::RemoteContents::Kind& kind) const noexcept {
        return std::hash<std::string>{}(kind.rawValue);
    }
};
