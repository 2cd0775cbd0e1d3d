#pragma once

#include "Mivell/Sources/Common/Models/RemoteContents/RemoteContentsModels.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace Mivell {

// The default resource-type name of a record type, from its unqualified name:
// "Focus" gives "focus", "POI" gives "poi", "URLResource" gives "urlResource",
// "myType" stays "myType".
std::string defaultResourceType(std::string_view typeName);

// A record type that the content delivers. It names itself (`typeName`, its
// unqualified name), may give its own resource-type name (`resourceType`), and
// decodes from and encodes to the JSON object of one resource.
template <class T>
concept AppResource = Foundation::Decodable<T> && Foundation::Encodable<T> && requires {
    { T::typeName } -> std::convertible_to<std::string_view>;
};

// The resource-type name of T: its own when it gives one, else the default.
template <AppResource T>
std::string resourceType() {
    if constexpr (requires { T::resourceType; })
        return std::string(T::resourceType);
    else
        return defaultResourceType(T::typeName);
}

namespace Internals {

// The framework's keys of one resource object.
struct Envelope {
    Models::RemoteContents::ID id;
    std::string language;
    std::optional<Foundation::Date> releaseDate;
    std::optional<Foundation::Date> expireDate;
};

// Reads "_identifier", "_language", then "_release_date" and "_expire_date"
// ("yyyy-MM-dd", absent or null for none).
Foundation::Decoded<Envelope> decodeEnvelope(const Foundation::Decoder& decoder);
// Writes the same keys; the dates as the encoder writes dates (null when absent).
Foundation::EncodeResult encodeEnvelope(const Foundation::Encoder& encoder, const Envelope& envelope);

} // namespace Internals

// One downloaded resource: the framework's envelope around the app's record,
// whose keys stand in the same JSON object.
template <class T>
struct Resource {
    Models::RemoteContents::ID id;
    std::string language;
    std::optional<Foundation::Date> releaseDate;
    std::optional<Foundation::Date> expireDate;
    T appDefined;

    static Foundation::Decoded<Resource> decode(const Foundation::Decoder& decoder) {
        auto envelope = Internals::decodeEnvelope(decoder);
        if (!envelope) return tl::unexpected(std::move(envelope.error()));
        auto record = Foundation::decodeValue<T>(decoder);
        if (!record) return tl::unexpected(std::move(record.error()));
        return Resource{std::move(envelope->id), std::move(envelope->language), envelope->releaseDate,
                        envelope->expireDate, std::move(*record)};
    }

    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const {
        if (auto written = Internals::encodeEnvelope(encoder, {id, language, releaseDate, expireDate}); !written)
            return written;
        return Foundation::encodeValue(encoder, appDefined);
    }

    friend bool operator==(const Resource&, const Resource&) = default;
};

} // namespace Mivell

// Hashes what equality compares: identifier, language, dates, and the
// record when it can be hashed, so that equal resources hash equally.
template <class T>
struct std::hash<Mivell::Resource<T>> {
    std::size_t operator()(const Mivell::Resource<T>& resource) const noexcept {
        std::size_t seed = std::hash<Mivell::Models::RemoteContents::ID>{}(resource.id);
        auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
        mix(std::hash<std::string>{}(resource.language));
        for (const auto& date : {resource.releaseDate, resource.expireDate})
            mix(date ? std::hash<double>{}(date->timeIntervalSince1970()) : 0x5bd1e995u);
        if constexpr (requires(const T& value) { std::hash<T>{}(value); }) mix(std::hash<T>{}(resource.appDefined));
        return seed;
    }
};
