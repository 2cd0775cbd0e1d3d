#pragma once

// Decoding a JSON body into a model type through nlohmann's from_json. This
// header includes the full JSON library: include it from source files only.

#include "Platform/HTTPClient/ClientError.hpp"
#include "Platform/HTTPClient/ResponseSerializer.hpp"

#include <nlohmann/json.hpp>

namespace HTTPClient {

// An empty model, for answers that carry no body.
struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
};
inline void from_json(const nlohmann::json&, Empty&) {}

template <class T>
struct DecodableResponseSerializer {
    using SerializedObject = T;
    EmptyResponseRules rules;

    tl::expected<T, Foundation::Error> serialize(const RawResponse& raw) const {
        if (raw.error) return tl::make_unexpected(*raw.error);
        if (!raw.data || raw.data->isEmpty()) {
            if constexpr (std::is_same_v<T, Empty>) {
                if (rules.allowsEmpty(raw)) return Empty{};
            }
            return tl::make_unexpected(makeClientError(ClientError::Kind::inputDataNilOrZeroLength, "no body to decode"));
        }
        auto json = JSONResponseSerializer{rules}.serialize(raw);
        if (!json) return tl::make_unexpected(json.error());
        try {
            return json->template get<T>();
        } catch (const nlohmann::json::exception& error) {
            return tl::make_unexpected(makeClientError(ClientError::Kind::decodingFailed, error.what()));
        }
    }
};

} // namespace HTTPClient
