#pragma once

// Requests whose body is a model value, and requests answered by a model. Both
// go through the platform's JSON coding, so a backend model is declared once
// (its CodingKeys or its own coding) for either direction.

#include "Netrove/Sources/Core/HTTPRequest.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Platform/HTTPClient/DecodableResponseSerializer.hpp"
#include "Platform/Runtime/FatalError.hpp"

namespace Netrove {

// Stops the program unless the encoded bytes are one JSON object, which it returns.
HTTPClient::Parameters parametersOfEncodedBody(const tl::expected<Foundation::Data, Foundation::EncodingError>& encoded);

// The body model (anything the platform's JSON encoder encodes, to a JSON
// object) becomes the parameters, written as the JSON body.
template <Foundation::Encodable BodyModel, class Serializer = HTTPClient::DataResponseSerializer>
class JSONRequest : public HTTPRequest<Serializer> {
public:
    virtual BodyModel bodyModel() const = 0;

    std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder() const override {
        return HTTPClient::JSONEncoding::defaultEncoding();
    }

    // Encoded again on every read, with a new JSON encoder in its default
    // configuration; a model that cannot be encoded (a NaN, text that is not
    // UTF-8) or does not encode to an object stops the program.
    HTTPClient::Parameters parameters() const override {
        return parametersOfEncodedBody(Foundation::JSONEncoder().encode(bodyModel()));
    }
};

// A request answered by a Model decoded from the JSON body with a new JSON
// decoder in its default configuration.
template <Foundation::Decodable Model>
class ModelResponseSerializer : public HTTPRequest<HTTPClient::DecodableResponseSerializer<Model>> {};

} // namespace Netrove
