#pragma once

#include "Mivell/Sources/Components/RemoteContents/Resource.hpp"

#include <tl/expected.hpp>

#include <string>
#include <string_view>

namespace Mivell {

namespace Internals {
template <class T>
tl::expected<T, Foundation::Error> decodeJSON(std::string_view text);
template <class T>
std::string encodeJSON(const T& value);
template <class T>
tl::expected<Resource<T>, Foundation::Error> decodeResourceJSON(std::string_view text);
template <class T>
std::string encodeResourceJSON(const Resource<T>& resource);
} // namespace Internals

// The JSON of one record (its own keys only), and of one resource (the
// envelope's keys beside the record's). Decoding failures are "DecodingError"
// errors whose description names the key.
template <AppResource T>
tl::expected<T, Foundation::Error> decodeJSON(std::string_view text) {
    return Internals::decodeJSON<T>(text);
}
template <AppResource T>
std::string encodeJSON(const T& value) {
    return Internals::encodeJSON<T>(value);
}
template <AppResource T>
tl::expected<Resource<T>, Foundation::Error> decodeResourceJSON(std::string_view text) {
    return Internals::decodeResourceJSON<T>(text);
}
// Dates are written as seconds since 1 January 2001 (null when absent).
template <AppResource T>
std::string encodeResourceJSON(const Resource<T>& resource) {
    return Internals::encodeResourceJSON<T>(resource);
}

} // namespace Mivell
