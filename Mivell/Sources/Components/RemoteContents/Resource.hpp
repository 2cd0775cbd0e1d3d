#pragma once

#include "Mivell/Sources/Components/RemoteContents/RemoteContentsModels.hpp"
#include "Platform/Foundation/Date.hpp"

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace Mivell {

namespace Internals {
class ObjectReader;
class ObjectWriter;
} // namespace Internals

// The default resource-type name of a record type, from its unqualified name:
// "Focus" gives "focus", "POI" gives "poi", "URLResource" gives "urlResource",
// "myType" stays "myType".
std::string defaultResourceType(std::string_view typeName);

// A record type that the content delivers. It names itself (`typeName`, its
// unqualified name), may give its own resource-type name (`resourceType`),
// reads itself from the JSON object of one resource and writes itself into one.
template <class T>
concept AppResource = requires(const T& value, const Internals::ObjectReader& reader, Internals::ObjectWriter& writer) {
    { T::typeName } -> std::convertible_to<std::string_view>;
    { T::decode(reader) } -> std::same_as<T>;
    { value.encode(writer) };
};

// The resource-type name of T: its own when it gives one, else the default.
template <AppResource T>
std::string resourceType() {
    if constexpr (requires { T::resourceType; })
        return std::string(T::resourceType);
    else
        return defaultResourceType(T::typeName);
}

// One downloaded resource: the framework's envelope around the app's record.
template <class T>
struct Resource {
    Models::RemoteContents::ID id;
    std::string language;
    std::optional<Foundation::Date> releaseDate;
    std::optional<Foundation::Date> expireDate;
    T appDefined;

    friend bool operator==(const Resource&, const Resource&) = default;
};

} // namespace Mivell
