#pragma once

#include "Mornel/Sources/Core/AnyEncodable.hpp"
#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Foundation/Networking/URLResponse.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Quivet {

// Sends one JSON request and blocks its caller until the answer is in.
struct RequestExecutor {
    enum class HTTPMethod { post, get };

    // Every way a request can fail.
    struct Error {
        struct Generic {
            Foundation::Error error;
        };
        struct UnsuccessfulResponse {
            std::int64_t statusCode = 0;
            std::optional<Foundation::Data> responseData;
        };
        struct UnavailableResponseData {};
        struct MalformedResponse {};

        std::variant<Generic, UnsuccessfulResponse, UnavailableResponseData, MalformedResponse> value;

        static Error generic(Foundation::Error error) { return {Generic{std::move(error)}}; }
        static Error unsuccessfulResponse(std::int64_t statusCode, std::optional<Foundation::Data> responseData) {
            return {UnsuccessfulResponse{statusCode, std::move(responseData)}};
        }
        static Error unavailableResponseData() { return {UnavailableResponseData{}}; }
        static Error malformedResponse() { return {MalformedResponse{}}; }

        // "A generic error was found: ...", "The request failed [<status>]: <text or N/A>",
        // "Response data was not available", "The request was completed but the response was not available".
        std::string description() const;
        // The platform form: domain "Quivet.RequestExecutor.Error", code the case's index.
        Foundation::Error asError() const;
    };

    using Result = tl::expected<Foundation::Data, Error>;

    std::function<Result(const Foundation::URL& url, HTTPMethod method, const std::optional<Mornel::AnyEncodable>& body,
                         const Foundation::JSONEncoder& encoder)>
        syncExecute;

    // Over the process's shared URL session: "Content-Type" "application/json",
    // a time-out of 60 s, the body written by the given encoder (an absent body
    // is the JSON literal null).
    static RequestExecutor live();

    // How a finished transfer becomes a result: an error is generic; an HTTP
    // status outside 200...299 is unsuccessfulResponse; a success without bytes
    // is unavailableResponseData; no HTTP response is malformedResponse.
    static Result result(std::optional<Foundation::Data> data, std::optional<Foundation::HTTPURLResponse> response,
                         std::optional<Foundation::Error> error);
};

std::string_view toString(RequestExecutor::HTTPMethod method);  // "POST", "GET"
std::optional<RequestExecutor::HTTPMethod> httpMethodFromString(std::string_view rawValue);

// The shared writer of request bodies: member names in snake case, indented,
// keys sorted.
const Foundation::JSONEncoder& forRequestBody();

} // namespace Quivet
