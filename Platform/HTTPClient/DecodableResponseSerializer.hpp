#pragma once

// Decoding a JSON body into a model type through the platform's JSON decoder.

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/HTTPClient/ClientError.hpp"
#include "Platform/HTTPClient/ResponseSerializer.hpp"

namespace HTTPClient {

// An empty model, for answers that carry no body.
struct Empty {
    static Foundation::Decoded<Empty> decode(const Foundation::Decoder&) { return Empty{}; }
    friend bool operator==(const Empty&, const Empty&) = default;
};

// The body decoded as T by a JSONDecoder in its default configuration. A body
// that is not one JSON document or does not decode as T fails with
// decodingFailed, the decoder's error underneath.
template <Foundation::Decodable T>
struct DecodableResponseSerializer {
    using SerializedObject = T;
    EmptyResponseRules rules;
    Foundation::JSONDecoder decoder;

    tl::expected<T, Foundation::Error> serialize(const RawResponse& raw) const {
        if (raw.error) return tl::make_unexpected(*raw.error);
        if (!raw.data || raw.data->isEmpty()) {
            if constexpr (std::is_same_v<T, Empty>) {
                if (rules.allowsEmpty(raw)) return Empty{};
            }
            return tl::make_unexpected(makeClientError(ClientError::Kind::inputDataNilOrZeroLength, "no body to decode"));
        }
        auto decoded = decoder.template decode<T>(*raw.data);
        if (!decoded) {
            auto error = decoded.error().asError();
            return tl::make_unexpected(makeClientError(ClientError::Kind::decodingFailed, error.localizedDescription(), error));
        }
        return std::move(*decoded);
    }
};

} // namespace HTTPClient
