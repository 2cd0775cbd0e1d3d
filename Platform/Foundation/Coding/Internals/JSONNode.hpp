#pragma once

// Internal to the JSON coding sources: the document tree they work on. Never
// include this from a public header.

#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <cstdint>

namespace Foundation::detail {

using Node = nlohmann::json;

// A JSONNode is never defined: its pointers are the tree's own nodes, seen
// outside the coding sources as handles.
inline const Node& node(const JSONNode* handle) { return *reinterpret_cast<const Node*>(handle); }
inline Node& node(JSONNode* handle) { return *reinterpret_cast<Node*>(handle); }
inline const JSONNode* handle(const Node& value) { return reinterpret_cast<const JSONNode*>(&value); }
inline JSONNode* handle(Node& value) { return reinterpret_cast<JSONNode*>(&value); }

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool isValidUTF8(std::string_view text);

// The offset of the first "[" or "{" that opens a level deeper than `maximum`,
// outside strings; nothing when the nesting stays within it.
std::optional<std::size_t> excessiveNesting(std::string_view bytes, int maximum);

// Parses a whole document; on failure returns nothing and sets `problem` to a
// description that says what is wrong and where.
std::optional<Node> parseDocument(std::string_view bytes, std::string& problem);

// Parses a whole document as parseDocument does, giving the same tree (a
// repeated member keeps its last value) or the same problem. When the root is
// an object and the text holds at least two parts of `partBytes`, the members'
// values, and the elements of arrays of at least `partBytes`, are parsed in
// parts of about that size: on the calling thread and on up to three threads
// of the global queue, each taking the next part left (a parse is mostly
// allocation, and more threads wait on the allocator's locks). The caller
// never waits for a part nobody took.
std::optional<Node> parseDocumentInParts(std::string_view bytes, std::string& problem,
                                         std::size_t partBytes = 64 * 1024);

// Writes a document (compact, or indented by two blanks), reserving
// `sizeHint` bytes first. Strings must be UTF-8.
std::string serializeDocument(const Node& document, bool prettyPrinted, std::size_t sizeHint = 0);
std::vector<std::uint8_t> serializeDocumentBytes(const Node& document, bool prettyPrinted, std::size_t sizeHint = 0);

// Writes `value` into the place of an encoder (what an encoder's node is
// while encoding), replacing what was written there.
void assignEncodedNode(JSONNode* place, const Node& value);

// A short name of a value's JSON type for messages: "a number", "a string"...
std::string_view describeKind(const Node& value);

} // namespace Foundation::detail
