#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"

namespace Foundation {

namespace detail {

// A parsed input document (held in the coding sources; the parser stays out of
// this header).
class JSONDocument {
public:
    JSONDocument();
    ~JSONDocument();
    JSONDocument(const JSONDocument&) = delete;
    JSONDocument& operator=(const JSONDocument&) = delete;

    // Parses UTF-8 JSON; any top-level value is accepted. Broken input, invalid
    // UTF-8 and nesting deeper than maximumJSONNestingDepth give a
    // data-corrupted error at the root whose underlying error says where.
    DecodeResult parse(std::string_view bytes);
    // The same, a large text parsed in parts on several threads (see
    // parseDocumentInParts), with the same outcome.
    DecodeResult parseInParts(std::string_view bytes);

    const JSONNode* root() const { return json_; }
    JSONNode* root() { return json_; }

private:
    JSONNode* json_;
};

} // namespace detail

// Reads values from JSON bytes in the platform's default forms.
class JSONDecoder {
public:
    // Numbers written as "NaN", "+Infinity" and "-Infinity" (see JSONEncoder):
    // a type mismatch, or read as those numbers.
    enum class NonConformingFloatDecodingStrategy { throwError, convertFromText };

    // Handed to the coding of every value (Decoder::userInfo()).
    UserInfo userInfo;
    NonConformingFloatDecodingStrategy nonConformingFloatDecodingStrategy = NonConformingFloatDecodingStrategy::throwError;

    template <Decodable T>
    Decoded<T> decode(std::string_view json) const {
        detail::JSONDocument document;
        if (auto parsed = document.parse(json); !parsed) return tl::unexpected(std::move(parsed.error()));
        const detail::CodingContext context{
            &userInfo, false, nonConformingFloatDecodingStrategy == NonConformingFloatDecodingStrategy::convertFromText};
        return decodeValue<T>(Decoder(document.root(), detail::PathLink{}, &context));
    }

    template <Decodable T>
    Decoded<T> decode(const Data& data) const {
        return decode<T>(std::string_view(reinterpret_cast<const char*>(data.data()), data.count()));
    }
};

} // namespace Foundation
