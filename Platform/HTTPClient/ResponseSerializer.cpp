/*
 * Turns a finished transfer into bytes, JSON or text. The serializers share one order: a recorded
 * error wins, then a missing or empty body is judged by EmptyResponseRules, and only then is the
 * content read. The text serializer runs the bytes serializer first and so inherits its checks.
 */
#include "Platform/HTTPClient/ResponseSerializer.hpp"

#include "Platform/HTTPClient/ClientError.hpp"

namespace HTTPClient {

// Either condition is enough: with the default rules HEAD with 200 passes, GET with 204 passes,
// and GET with 200 does not. An absent request or response counts as no match.
bool EmptyResponseRules::allowsEmpty(const RawResponse& raw) const {
    if (raw.request && emptyRequestMethods.count(raw.request->httpMethod)) return true;
    return raw.response && emptyResponseCodes.count(raw.response->statusCode());
}

tl::expected<Foundation::Data, Foundation::Error> DataResponseSerializer::serialize(const RawResponse& raw) const {
    // Comes before the body, so an error page refused by validation is reported as that failure,
    // not returned as data.
    if (raw.error) return tl::make_unexpected(*raw.error);
    if (raw.data && !raw.data->isEmpty()) return *raw.data;
    if (rules.allowsEmpty(raw)) return Foundation::Data();
    return tl::make_unexpected(makeClientError(ClientError::Kind::inputDataNilOrZeroLength, "the answer has no body"));
}

tl::expected<Foundation::AnyJSON, Foundation::Error> JSONResponseSerializer::serialize(const RawResponse& raw) const {
    if (raw.error) return tl::make_unexpected(*raw.error);
    if (!raw.data || raw.data->isEmpty()) {
        if (rules.allowsEmpty(raw)) return Foundation::AnyJSON();
        return tl::make_unexpected(makeClientError(ClientError::Kind::inputDataNilOrZeroLength, "the answer has no body"));
    }
    auto parsed = Foundation::JSONSerialization::jsonObject(*raw.data, {.fragmentsAllowed = true});
    if (!parsed)
        return tl::make_unexpected(makeClientError(ClientError::Kind::jsonSerializationFailed,
                                                   "the body is not JSON: " + parsed.error().localizedDescription(),
                                                   parsed.error()));
    return std::move(*parsed);
}

tl::expected<std::string, Foundation::Error> StringResponseSerializer::serialize(const RawResponse& raw) const {
    auto data = DataResponseSerializer{rules}.serialize(raw);
    if (!data) return tl::make_unexpected(data.error());
    return data->toString();
}

} // namespace HTTPClient
