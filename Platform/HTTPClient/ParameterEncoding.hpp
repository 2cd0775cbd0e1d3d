#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Networking/URLRequest.hpp"
#include "Platform/HTTPClient/HTTPTypes.hpp"

#include <tl/expected.hpp>

#include <memory>
#include <string>

namespace HTTPClient {

// Writes parameters into a request: into its URL's query or into its body.
class ParameterEncoding {
public:
    virtual ~ParameterEncoding() = default;
    // Fails with ClientError parameterEncodingFailed.
    virtual tl::expected<Foundation::URLRequest, Foundation::Error> encode(Foundation::URLRequest request,
                                                                           const Parameters& parameters) const = 0;
};

// Form encoding "key=value&..." with keys in sorted order, nested objects as
// "key[sub]", arrays as "key[]" (or "key" without brackets), booleans as 1/0
// (or true/false), null as an empty value; everything but letters, digits
// and "-._~/?" is percent-encoded.
class URLEncoding : public ParameterEncoding {
public:
    // Where the encoded text goes: the query for GET, HEAD and DELETE and the
    // body for the other methods, or always one of them.
    enum class Destination { methodDependent, queryString, httpBody };
    enum class ArrayEncoding { brackets, noBrackets };
    enum class BoolEncoding { numeric, literal };

    explicit URLEncoding(Destination destination = Destination::methodDependent,
                         ArrayEncoding arrayEncoding = ArrayEncoding::brackets,
                         BoolEncoding boolEncoding = BoolEncoding::numeric)
        : destination_(destination), arrayEncoding_(arrayEncoding), boolEncoding_(boolEncoding) {}

    static std::shared_ptr<const URLEncoding> defaultEncoding();

    // The query text of an object (no leading "?").
    std::string query(const Parameters& parameters) const;

    tl::expected<Foundation::URLRequest, Foundation::Error> encode(Foundation::URLRequest request,
                                                                   const Parameters& parameters) const override;

private:
    Destination destination_;
    ArrayEncoding arrayEncoding_;
    BoolEncoding boolEncoding_;
};

// The parameters as a JSON body, "Content-Type: application/json" unless the
// request names one.
class JSONEncoding : public ParameterEncoding {
public:
    explicit JSONEncoding(bool prettyPrinted = false) : prettyPrinted_(prettyPrinted) {}
    static std::shared_ptr<const JSONEncoding> defaultEncoding();

    tl::expected<Foundation::URLRequest, Foundation::Error> encode(Foundation::URLRequest request,
                                                                   const Parameters& parameters) const override;

private:
    bool prettyPrinted_;
};

} // namespace HTTPClient
