/*
 * Converts between the parser's node tree and AnyJSON, in both directions. Reading goes from bytes
 * through parseDocument() to fromNode(); writing goes through toNode() to serializeDocument().
 * Coding<AnyJSON> uses the same two converters, so an any-value inside a record obeys the same
 * rules as a whole document. The converters report a failure as plain text, and each caller wraps
 * it in the error type of its own interface.
 */
#include "Platform/Foundation/Coding/JSONSerialization.hpp"

#include "Platform/Foundation/Coding/Internals/JSONNode.hpp"

#include <cmath>

namespace Foundation {

using detail::Node;

namespace {

// The reading calls use this one code for broken text, a refused fragment and an unusable number
// alike, so only the description tells them apart.
Error readError(std::string description) {
    return Error(std::string(cocoaErrorDomain), 3840, std::move(description));
}

Error writeError(std::string description) {
    return Error(std::string(cocoaErrorDomain), 4866, std::move(description));
}

// A parsed node as any-value; numbers that overflowed a double are refused.
tl::expected<AnyJSON, std::string> fromNode(const Node& value) {
    switch (value.type()) {
    case Node::value_t::boolean: return AnyJSON(value.get<bool>());
    case Node::value_t::number_integer: return AnyJSON(static_cast<long long>(value.get<std::int64_t>()));
    case Node::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        // Integers up to 9223372036854775807 stay exact. One more, 9223372036854775808, no longer
        // fits the signed type and becomes a double, which may round: 18446744073709551615 turns
        // into 18446744073709551616.
        if (number <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) return AnyJSON(static_cast<long long>(number));
        return AnyJSON(static_cast<double>(number));
    }
    case Node::value_t::number_float: {
        const double number = value.get<double>();
        // An infinity let through here would be refused by toNode() as soon as the value was
        // written again.
        if (!std::isfinite(number)) return tl::unexpected(std::string("Number is out of the range of Double."));
        return AnyJSON(number);
    }
    case Node::value_t::string: return AnyJSON(value.get_ref<const std::string&>());
    case Node::value_t::array: {
        AnyJSON::Array array;
        array.reserve(value.size());
        for (const auto& element : value) {
            auto converted = fromNode(element);
            // The first element that fails ends the whole conversion; what was gathered so far is
            // dropped.
            if (!converted) return converted;
            array.push_back(std::move(*converted));
        }
        return AnyJSON(std::move(array));
    }
    case Node::value_t::object: {
        AnyJSON::Object object;
        for (const auto& [key, member] : value.items()) {
            auto converted = fromNode(member);
            if (!converted) return converted;
            // The end hint pays off when names arrive in ascending order; a wrong hint would cost
            // time, not correctness.
            object.emplace_hint(object.end(), key, std::move(*converted));
        }
        return AnyJSON(std::move(object));
    }
    // JSON null ends up here.
    default: return AnyJSON();
    }
}

// An any-value as a node; refuses non-finite numbers, text that is not UTF-8
// and nesting deeper than the bound.
tl::expected<Node, std::string> toNode(const AnyJSON& value, int depth) {
    // Checked before going down, which also bounds the recursion. The outermost call passes its
    // own depth and each container adds one, scalars included: from 0, the number in [[1]] is at
    // depth 2. A value exactly at the maximum still passes.
    if (depth > maximumJSONNestingDepth)
        return tl::unexpected("Nesting is deeper than " + std::to_string(maximumJSONNestingDepth) + " levels.");
    switch (value.kind()) {
    case JSONKind::null: return Node(nullptr);
    case JSONKind::boolean: return Node(*value.boolValue());
    case JSONKind::number:
        // Integers are taken first so that they never pass through a double, which could not hold
        // 9007199254740993 exactly.
        if (value.isInteger()) return Node(*value.integerValue());
        if (!std::isfinite(*value.doubleValue()))
            return tl::unexpected(std::string(std::isnan(*value.doubleValue()) ? "Invalid number value (NaN) in JSON write"
                                                                               : "Invalid number value (infinite) in JSON write"));
        return Node(*value.doubleValue());
    case JSONKind::string:
        if (!detail::isValidUTF8(*value.stringValue())) return tl::unexpected(std::string("Invalid UTF-8 text in JSON write"));
        return Node(*value.stringValue());
    case JSONKind::array: {
        Node array = Node::array();
        // Filling the underlying array directly allows the space to be reserved once.
        auto& elements = array.get_ref<Node::array_t&>();
        elements.reserve(value.arrayValue()->size());
        for (const auto& element : *value.arrayValue()) {
            auto converted = toNode(element, depth + 1);
            if (!converted) return converted;
            elements.push_back(std::move(*converted));
        }
        return array;
    }
    case JSONKind::object: {
        Node object = Node::object();
        auto& members = object.get_ref<Node::object_t&>();
        for (const auto& [key, member] : *value.objectValue()) {
            // Member names are text too and get the same check as string values.
            if (!detail::isValidUTF8(key)) return tl::unexpected(std::string("Invalid UTF-8 text in JSON write"));
            auto converted = toNode(member, depth + 1);
            if (!converted) return converted;
            members.emplace_hint(members.end(), key, std::move(*converted));
        }
        return object;
    }
    }
    return Node(nullptr);
}

} // namespace

JSONKind AnyJSON::kind() const {
    // These numbers are positions among the alternatives of value_, so reordering or inserting
    // alternatives means changing the cases here. Two alternatives, integer and double, share the
    // one number kind.
    switch (value_.index()) {
    case 0: return JSONKind::null;
    case 1: return JSONKind::boolean;
    case 2:
    case 3: return JSONKind::number;
    case 4: return JSONKind::string;
    case 5: return JSONKind::array;
    default: return JSONKind::object;
    }
}

// The integer is tried first and then widened; beyond 2 to the power 53 it may round, so exact
// callers should use integerValue().
std::optional<double> AnyJSON::numberValue() const {
    if (auto integer = integerValue()) return static_cast<double>(*integer);
    if (auto real = doubleValue()) return *real;
    return std::nullopt;
}

EncodeResult Coding<AnyJSON>::encode(const Encoder& encoder, const AnyJSON& value) {
    // Starts from the depth the encoder has already reached, so nesting around the value counts
    // towards the same bound as nesting inside it. The encoder's node is assigned only after the
    // whole value has converted.
    auto converted = toNode(value, encoder.link().depth);
    if (!converted) return tl::unexpected(encoder.invalidValue("Any", converted.error()));
    detail::assignEncodedNode(encoder.node(), *converted);
    return {};
}

Decoded<AnyJSON> Coding<AnyJSON>::decode(const Decoder& decoder) {
    // Null is a value here, not an absence: it decodes to a null AnyJSON.
    auto converted = fromNode(detail::node(decoder.node()));
    if (!converted) return tl::unexpected(decoder.dataCorrupted(converted.error()));
    return std::move(*converted);
}

tl::expected<AnyJSON, Error> JSONSerialization::jsonObject(std::string_view bytes, ReadingOptions options) {
    std::string problem;
    auto parsed = detail::parseDocument(bytes, problem);
    if (!parsed) return tl::unexpected(readError("The data couldn't be read because it isn't in the correct format: " + problem));
    // Comes after parsing, so broken text is reported as such whatever its top level. The text 42
    // parses well and is refused here unless fragments are allowed.
    if (!options.fragmentsAllowed && !parsed->is_array() && !parsed->is_object())
        return tl::unexpected(readError("The data couldn't be read because it isn't in the correct format: "
                                        "the top-level value is neither an array nor an object (fragments are not allowed)."));
    auto converted = fromNode(*parsed);
    if (!converted)
        return tl::unexpected(readError("The data couldn't be read because it isn't in the correct format: " + converted.error()));
    return std::move(*converted);
}

tl::expected<AnyJSON, Error> JSONSerialization::jsonObject(const Data& data, ReadingOptions options) {
    return jsonObject(std::string_view(reinterpret_cast<const char*>(data.data()), data.count()), options);
}

tl::expected<std::string, Error> JSONSerialization::string(const AnyJSON& value, WritingOptions options) {
    // Comes before the conversion, so a lone NaN without fragments allowed is reported as a wrong
    // top-level type, not as an invalid number.
    if (!options.fragmentsAllowed && value.kind() != JSONKind::array && value.kind() != JSONKind::object)
        return tl::unexpected(writeError("Invalid top-level type in JSON write"));
    auto converted = toNode(value, 0);
    if (!converted) return tl::unexpected(writeError(converted.error()));
    return detail::serializeDocument(*converted, options.prettyPrinted);
}

tl::expected<Data, Error> JSONSerialization::data(const AnyJSON& value, WritingOptions options) {
    // Goes through string(), so both forms share their checks and their text.
    auto text = string(value, options);
    if (!text) return tl::unexpected(std::move(text.error()));
    return Data::fromString(*text);
}

bool JSONSerialization::isValidJSONObject(const AnyJSON& value) {
    if (value.kind() != JSONKind::array && value.kind() != JSONKind::object) return false;
    // A trial conversion whose result is thrown away, so it costs about as much as building the
    // tree for writing. A lone scalar is never valid here, though string() accepts one when
    // fragments are allowed.
    return toNode(value, 0).has_value();
}

} // namespace Foundation
