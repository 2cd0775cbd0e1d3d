#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"

namespace Foundation {

namespace detail {

class OutputDocument;

// A document being written (held in the coding sources).
class JSONOutput {
public:
    JSONOutput();
    ~JSONOutput();
    JSONOutput(const JSONOutput&) = delete;
    JSONOutput& operator=(const JSONOutput&) = delete;

    JSONNode* root();

    // The text of the document; a root that wrote nothing is an error naming `type`.
    tl::expected<std::string, EncodingError> serialize(bool prettyPrinted, std::string_view type) const;
    tl::expected<Data, EncodingError> serializeToData(bool prettyPrinted, std::string_view type) const;

private:
    OutputDocument* document_;
};

} // namespace detail

// Writes values as JSON in the platform's default forms. Object members are
// always written in sorted order (byte order of their UTF-8 names), so equal
// values give equal bytes.
class JSONEncoder {
public:
    // How record member names (those listed with CodingKeys) are written; keys
    // of dictionaries are always written as they are.
    enum class KeyEncodingStrategy { useDefaultKeys, convertToSnakeCase };

    struct OutputFormatting {
        bool prettyPrinted = false;  // two-space indentation, one member or element per line
        bool sortedKeys = false;     // members are sorted in every form; kept for callers that ask
    };

    // Numbers JSON has no form for (NaN, ±infinity): an encoding error, or
    // the texts "NaN", "+Infinity" and "-Infinity" (which a JSONDecoder with
    // the same strategy reads back).
    enum class NonConformingFloatEncodingStrategy { throwError, convertToText };

    OutputFormatting outputFormatting;
    KeyEncodingStrategy keyEncodingStrategy = KeyEncodingStrategy::useDefaultKeys;
    NonConformingFloatEncodingStrategy nonConformingFloatEncodingStrategy = NonConformingFloatEncodingStrategy::throwError;
    // Handed to the coding of every value (Encoder::userInfo()).
    UserInfo userInfo;

    template <Encodable T>
    tl::expected<Data, EncodingError> encode(const T& value) const {
        detail::JSONOutput output;
        const detail::CodingContext context{
            &userInfo, keyEncodingStrategy == KeyEncodingStrategy::convertToSnakeCase,
            nonConformingFloatEncodingStrategy == NonConformingFloatEncodingStrategy::convertToText};
        if (auto result = encodeValue(Encoder(output.root(), detail::PathLink{}, &context), value); !result)
            return tl::unexpected(std::move(result.error()));
        return output.serializeToData(outputFormatting.prettyPrinted, typeName<T>());
    }

    template <Encodable T>
    tl::expected<std::string, EncodingError> encodeToString(const T& value) const {
        detail::JSONOutput output;
        const detail::CodingContext context{
            &userInfo, keyEncodingStrategy == KeyEncodingStrategy::convertToSnakeCase,
            nonConformingFloatEncodingStrategy == NonConformingFloatEncodingStrategy::convertToText};
        if (auto result = encodeValue(Encoder(output.root(), detail::PathLink{}, &context), value); !result)
            return tl::unexpected(std::move(result.error()));
        return output.serialize(outputFormatting.prettyPrinted, typeName<T>());
    }
};

} // namespace Foundation
