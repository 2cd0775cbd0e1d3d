#include "Platform/HTTPClient/ResponseSerializer.hpp"

#include "Platform/HTTPClient/ClientError.hpp"

#include <nlohmann/json.hpp>

namespace HTTPClient {

bool EmptyResponseRules::allowsEmpty(const RawResponse& raw) const {
    if (raw.request && emptyRequestMethods.count(raw.request->httpMethod)) return true;
    return raw.response && emptyResponseCodes.count(raw.response->statusCode());
}

tl::expected<Foundation::Data, Foundation::Error> DataResponseSerializer::serialize(const RawResponse& raw) const {
    if (raw.error) return tl::make_unexpected(*raw.error);
    if (raw.data && !raw.data->isEmpty()) return *raw.data;
    if (rules.allowsEmpty(raw)) return Foundation::Data();
    return tl::make_unexpected(makeClientError(ClientError::Kind::inputDataNilOrZeroLength, "the answer has no body"));
}

tl::expected<nlohmann::json, Foundation::Error> JSONResponseSerializer::serialize(const RawResponse& raw) const {
    if (raw.error) return tl::make_unexpected(*raw.error);
    if (!raw.data || raw.data->isEmpty()) {
        if (rules.allowsEmpty(raw)) return nlohmann::json();
        return tl::make_unexpected(makeClientError(ClientError::Kind::inputDataNilOrZeroLength, "the answer has no body"));
    }
    auto parsed = nlohmann::json::parse(raw.data->begin(), raw.data->end(), nullptr, false);
    if (parsed.is_discarded())
        return tl::make_unexpected(makeClientError(ClientError::Kind::jsonSerializationFailed, "the body is not JSON"));
    return parsed;
}

tl::expected<std::string, Foundation::Error> StringResponseSerializer::serialize(const RawResponse& raw) const {
    auto data = DataResponseSerializer{rules}.serialize(raw);
    if (!data) return tl::make_unexpected(data.error());
    return data->toString();
}

} // namespace HTTPClient
