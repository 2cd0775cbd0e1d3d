#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace Foundation {

namespace detail {
class JSONDocument;
} // namespace detail

// A JSON document parsed once and decoded part by part, for a large document
// whose root object holds independent parts (each read when it is asked for).
class JSONDocument {
public:
    // Parses UTF-8 JSON as JSONDecoder does; broken input gives the same
    // data-corrupted error.
    static tl::expected<JSONDocument, DecodingError> parse(std::string_view bytes);

    JSONDocument(JSONDocument&&) noexcept;
    JSONDocument& operator=(JSONDocument&&) noexcept;
    ~JSONDocument();

    // A decoder of the whole document. Decoders refer to the document: they
    // are used while it lives.
    Decoder decoder() const;
    // A decoder of the root object's member `name`, whose coding path starts at
    // that member; nothing when the root is not an object or has no such member.
    std::optional<Decoder> member(std::string_view name) const;

private:
    explicit JSONDocument(std::unique_ptr<detail::JSONDocument> document);
    std::unique_ptr<detail::JSONDocument> document_;
};

} // namespace Foundation
