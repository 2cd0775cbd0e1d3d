/*
 * Parses a text once into a tree it owns and hands out decoders that point into that tree. The
 * tree sits on the heap, so moving a JSONDocument leaves decoders made earlier pointing at the
 * same nodes. A moved-from document holds no tree: decoder() and member() must not be called on
 * it.
 */
#include "Platform/Foundation/Coding/JSONDocument.hpp"

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/Internals/JSONNode.hpp"

namespace Foundation {

JSONDocument::JSONDocument(std::unique_ptr<detail::JSONDocument> document) : document_(std::move(document)) {}
JSONDocument::JSONDocument(JSONDocument&&) noexcept = default;
JSONDocument& JSONDocument::operator=(JSONDocument&&) noexcept = default;
JSONDocument::~JSONDocument() = default;

tl::expected<JSONDocument, DecodingError> JSONDocument::parse(std::string_view bytes) {
    auto document = std::make_unique<detail::JSONDocument>();
    if (auto parsed = document->parseInParts(bytes); !parsed) return tl::unexpected(std::move(parsed.error()));
    return JSONDocument(std::move(document));
}

Decoder JSONDocument::decoder() const { return Decoder(document_->root(), detail::PathLink{}, nullptr); }

std::optional<Decoder> JSONDocument::member(std::string_view name) const {
    const detail::Node& root = detail::node(document_->root());
    // Tested first because get_ref throws when the node holds another type.
    if (!root.is_object()) return std::nullopt;
    const auto& object = root.get_ref<const detail::Node::object_t&>();
    auto found = object.find(name);
    if (found == object.end()) return std::nullopt;
    return Decoder(detail::handle(found->second), detail::PathLink{}, nullptr);
}

} // namespace Foundation
