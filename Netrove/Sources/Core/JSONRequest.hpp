#pragma once

// Requests whose body is a model value, and requests answered by a model.
// This header includes the full JSON library: include it from source files only.

#include "Netrove/Sources/Core/HTTPRequest.hpp"
#include "Platform/HTTPClient/DecodableResponseSerializer.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <nlohmann/json.hpp>

namespace Netrove {

// The body model (anything nlohmann can encode, to a JSON object) becomes the
// parameters, written as the JSON body.
template <class BodyModel, class Serializer = HTTPClient::DataResponseSerializer>
class JSONRequest : public HTTPRequest<Serializer> {
public:
    virtual BodyModel bodyModel() const = 0;

    std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder() const override {
        return HTTPClient::JSONEncoding::defaultEncoding();
    }

    // Encoded again on every read.
    HTTPClient::Parameters parameters() const override {
        nlohmann::json encoded;
        try {
            encoded = nlohmann::json(bodyModel());
            (void)encoded.dump();
        } catch (const nlohmann::json::exception& error) {
            Runtime::fatalError(error.what());
        }
        if (!encoded.is_object()) Runtime::fatalError("The encoded data is not a [String: Any] dictionary");
        return encoded;
    }
};

// A request answered by a Model decoded from the JSON body.
template <class Model>
class ModelResponseSerializer : public HTTPRequest<HTTPClient::DecodableResponseSerializer<Model>> {};

} // namespace Netrove
