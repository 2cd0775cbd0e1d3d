/*
 * Turns the session's asynchronous transfer into a call that blocks and returns either the
 * answer's bytes or a typed error. The closure made by live encodes the body, starts the task and
 * waits on a promise; the completion handler runs the three optional outcomes through result and
 * fulfils that promise. Error then renders each case as text or as a platform error for logs and
 * events.
 */
#include "Quivet/Sources/Manager/Networking/RequestExecutor.hpp"

#include "Platform/Foundation/Values/Text.hpp"
#include "Platform/Foundation/Networking/URLRequest.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"
#include "Platform/Promises/Promise.hpp"


namespace Quivet {

std::string_view toString(RequestExecutor::HTTPMethod method) {
    // Everything other than post becomes "GET", so a new enumerator needs its own branch here and
    // in httpMethodFromString.
    return method == RequestExecutor::HTTPMethod::post ? "POST" : "GET";
}

std::optional<RequestExecutor::HTTPMethod> httpMethodFromString(std::string_view rawValue) {
    // The comparison is exact and case-sensitive: "post" gives nullopt.
    if (rawValue == "POST") return RequestExecutor::HTTPMethod::post;
    if (rawValue == "GET") return RequestExecutor::HTTPMethod::get;
    return std::nullopt;
}

std::string RequestExecutor::Error::description() const {
    struct Describe {
        std::string operator()(const Generic& c) const { return "A generic error was found: " + c.error.localizedDescription(); }
        std::string operator()(const UnsuccessfulResponse& c) const {
            // "N/A" stays when there is no body or its bytes aren't well-formed text. Status 503
            // with the body "busy" reads "The request failed [503]: busy". The body isn't
            // shortened here.
            std::string text = "N/A";
            if (c.responseData) {
                std::string bytes = c.responseData->toString();
                if (Foundation::Text::isWellFormed(bytes)) text = std::move(bytes);
            }
            return "The request failed [" + std::to_string(c.statusCode) + "]: " + text;
        }
        std::string operator()(const UnavailableResponseData&) const { return "Response data was not available"; }
        std::string operator()(const MalformedResponse&) const {
            return "The request was completed but the response was not available";
        }
    };
    // std::visit needs an overload for every alternative, so a new error case won't compile until
    // Describe handles it.
    return std::visit(Describe{}, value);
}

Foundation::Error RequestExecutor::Error::asError() const {
    // The code follows the order of the variant's alternatives: Generic 0, UnsuccessfulResponse 1,
    // UnavailableResponseData 2, MalformedResponse 3. Reordering them changes the reported codes.
    return Foundation::Error::typed(*this, "Quivet.RequestExecutor.Error", static_cast<long>(value.index()), description());
}

const Foundation::JSONEncoder& forRequestBody() {
    static const Foundation::JSONEncoder encoder = [] {
        Foundation::JSONEncoder made;
        made.keyEncodingStrategy = Foundation::JSONEncoder::KeyEncodingStrategy::convertToSnakeCase;
        made.outputFormatting.prettyPrinted = true;
        made.outputFormatting.sortedKeys = true;
        return made;
    }();
    return encoder;
}

RequestExecutor::Result RequestExecutor::result(std::optional<Foundation::Data> data,
                                                std::optional<Foundation::HTTPURLResponse> response,
                                                std::optional<Foundation::Error> error) {
    // A transfer error wins over the rest, even if a response or some data came with it.
    if (error) return tl::unexpected(Error::generic(std::move(*error)));
    if (response) {
        const int status = response->statusCode();
        // The status is checked before the data, so a 404 without a body is an unsuccessful
        // response, while a 204 whose data is absent is unavailable data. The body travels with
        // the error for its description.
        if (status < 200 || status >= 300) return tl::unexpected(Error::unsuccessfulResponse(status, std::move(data)));
        if (data) return std::move(*data);
        return tl::unexpected(Error::unavailableResponseData());
    }
    return tl::unexpected(Error::malformedResponse());
}

RequestExecutor RequestExecutor::live() {
    RequestExecutor executor;
    executor.syncExecute = [](const Foundation::URL& url, HTTPMethod method, const std::optional<Mornel::AnyEncodable>& body,
                              const Foundation::JSONEncoder& encoder) -> Result {
        // Encoding comes first, so a body that can't be written ends as a generic error before any
        // request is made.
        auto bytes = encoder.encode(body);
        if (!bytes) return tl::unexpected(Error::generic(bytes.error().asError()));

        Foundation::URLRequest request(url, Foundation::URLRequestCachePolicy::useProtocolCachePolicy, 60.0);
        request.setValue("application/json", "Content-Type");
        request.httpMethod = std::string(toString(method));
        request.httpBody = std::move(*bytes);

        // The caller's thread waits through the promise (marked as blocking for
        // the pool); the answer comes on the session's delegate queue.
        Promises::Promise<Result> answer;
        // The handler holds its own copy of the promise, which shares its state with the one
        // waited on below.
        auto task = Foundation::URLSession::shared()->dataTask(
            std::move(request), [answer](std::optional<Foundation::Data> data, std::optional<Foundation::HTTPURLResponse> response,
                                         std::optional<Foundation::Error> error) {
                answer.fulfill(RequestExecutor::result(std::move(data), std::move(response), std::move(error)));
            });
        // A data task is created suspended. Without resume the handler would never run and the
        // wait below would never end.
        task->resume();
        return *std::move(answer).wait();
    };
    return executor;
}

} // namespace Quivet
