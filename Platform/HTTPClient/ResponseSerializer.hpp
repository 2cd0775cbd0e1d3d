#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Networking/URLRequest.hpp"
#include "Platform/Foundation/Networking/URLResponse.hpp"
#include "Platform/HTTPClient/HTTPTypes.hpp"

#include <tl/expected.hpp>

#include <optional>
#include <set>
#include <string>

namespace HTTPClient {

// What came back for one request, before serialization: the request sent,
// the response and body if any, and the error of the transfer or validation.
struct RawResponse {
    std::optional<Foundation::URLRequest> request;
    std::optional<Foundation::HTTPURLResponse> response;
    std::optional<Foundation::Data> data;
    std::optional<Foundation::Error> error;
};

// The response record handed to a completion: RawResponse plus the result.
template <class T>
struct DataResponse {
    std::optional<Foundation::URLRequest> request;
    std::optional<Foundation::HTTPURLResponse> response;
    std::optional<Foundation::Data> data;
    tl::expected<T, Foundation::Error> result;
};

// Which answers may come without a body: status codes 204 and 205, and HEAD.
struct EmptyResponseRules {
    std::set<int> emptyResponseCodes = {204, 205};
    std::set<std::string> emptyRequestMethods = {"HEAD"};

    bool allowsEmpty(const RawResponse& raw) const;
};

// A serializer turns a RawResponse into a value: a type with SerializedObject
// and `tl::expected<SerializedObject, Foundation::Error> serialize(const RawResponse&) const`.
// A RawResponse that carries an error passes it on unchanged.

// The body bytes; an empty body where none is allowed fails with inputDataNilOrZeroLength.
struct DataResponseSerializer {
    using SerializedObject = Foundation::Data;
    EmptyResponseRules rules;
    tl::expected<Foundation::Data, Foundation::Error> serialize(const RawResponse& raw) const;
};

// The body read by the platform's JSON serialization, bare strings, numbers,
// booleans and null included; an allowed empty body gives null. A body that
// is not one JSON document fails with jsonSerializationFailed.
struct JSONResponseSerializer {
    using SerializedObject = Foundation::AnyJSON;
    EmptyResponseRules rules;
    tl::expected<Foundation::AnyJSON, Foundation::Error> serialize(const RawResponse& raw) const;
};

// The body as text (UTF-8 as sent).
struct StringResponseSerializer {
    using SerializedObject = std::string;
    EmptyResponseRules rules;
    tl::expected<std::string, Foundation::Error> serialize(const RawResponse& raw) const;
};

} // namespace HTTPClient
