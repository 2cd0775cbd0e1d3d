/*
 * Turns property-list dictionaries into JSON text and back, with an nlohmann json tree as the
 * middle step. Encoding builds the whole tree recursively and then prints it; decoding checks the
 * text, parses it and rebuilds the values under a nesting bound. Kinds that JSON lacks travel as
 * one-member objects whose key begins with "$", so the writing and reading halves must agree on
 * those tags. Decoding failures come back as Error values, and the first one found ends the walk.
 */
#include "Platform/Foundation/Coding/PropertyList.hpp"

#include "Platform/Foundation/Coding/JSONText.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace Foundation::PropertyListJSON {
namespace {

using nlohmann::json;

// The root counts as depth 0, so a value at depth 256 is still read and one at 257 is refused.
// This bounds the recursion of fromJSON.
constexpr int maximumDepth = 256;

json toJSON(const PropertyListValue& value);

json toJSON(const PropertyListDictionary& dictionary) {
    json object = json::object();
    for (const auto& [key, value] : dictionary) object[key] = toJSON(value);
    // A dictionary holding only "$date" would read back as a date, so it is nested: {"$date": 5}
    // becomes {"$dictionary": {"$date": 5}}. With two or more members no wrapping is needed,
    // because fromJSON looks for tags only in one-member objects.
    if (dictionary.size() == 1 && !dictionary.begin()->first.empty() && dictionary.begin()->first[0] == '$')
        return json{{"$dictionary", std::move(object)}};
    return object;
}

json toJSON(const PropertyListValue& value) {
    using K = PropertyListValue::Kind;
    switch (value.kind()) {
    case K::string: return *value.string();
    case K::integer: return *value.integer();
    case K::real: {
        double d = *value.real();
        // The JSON printer writes non-finite numbers as null, which fromJSON refuses, so they are
        // carried as tagged text.
        if (std::isnan(d)) return json{{"$real", "nan"}};
        if (std::isinf(d)) return json{{"$real", d > 0 ? "inf" : "-inf"}};
        return d;
    }
    case K::boolean: return *value.boolean();
    case K::date: return json{{"$date", value.date()->timeIntervalSinceReferenceDate()}};
    case K::data: return json{{"$data", value.data()->base64EncodedString()}};
    case K::array: {
        json array = json::array();
        for (const auto& item : *value.array()) array.push_back(toJSON(item));
        return array;
    }
    case K::dictionary: return toJSON(*value.dictionary());
    }
    return nullptr;
}

// All failures share code 1; only the description tells them apart.
tl::unexpected<Error> failure(std::string description) {
    return tl::unexpected(Error(errorDomain, 1, std::move(description)));
}

tl::expected<PropertyListValue, Error> fromJSON(const json& j, int depth);

// Takes the depth of the dictionary itself and reads its members one level deeper. Keys are taken
// literally here, without regard to "$".
tl::expected<PropertyListDictionary, Error> dictionaryFromJSON(const json& object, int depth) {
    PropertyListDictionary dictionary;
    for (const auto& [key, item] : object.items()) {
        auto value = fromJSON(item, depth + 1);
        if (!value) return tl::unexpected(value.error());
        dictionary.emplace(key, std::move(*value));
    }
    return dictionary;
}

tl::expected<PropertyListValue, Error> fromJSON(const json& j, int depth) {
    if (depth > maximumDepth) return failure("nesting too deep");
    switch (j.type()) {
    case json::value_t::string: return PropertyListValue(j.get<std::string>());
    case json::value_t::boolean: return PropertyListValue(j.get<bool>());
    case json::value_t::number_integer: return PropertyListValue(j.get<std::int64_t>());
    // The parser gives non-negative whole numbers this type, so an ordinary 5 arrives here.
    // 9223372036854775807 still fits; one more is refused instead of wrapping to a negative
    // number.
    case json::value_t::number_unsigned: {
        auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return failure("whole number too large");
        return PropertyListValue(static_cast<std::int64_t>(v));
    }
    case json::value_t::number_float: return PropertyListValue(j.get<double>());
    case json::value_t::array: {
        PropertyListArray array;
        for (const auto& item : j) {
            auto value = fromJSON(item, depth + 1);
            if (!value) return value;
            array.push_back(std::move(*value));
        }
        return PropertyListValue(std::move(array));
    }
    case json::value_t::object: {
        if (j.size() == 1) {
            // The iterator lives through the block: a binding to `*j.items().begin()`
            // would refer into the proxy the full expression destroys.
            const auto entry = j.begin();
            const std::string& tag = entry.key();
            const json& inner = entry.value();
            // A lone "$" key is reserved: an unknown tag, or a known one with the wrong payload
            // such as {"$date": "x"}, falls through to the error below and is not read as a
            // dictionary.
            if (!tag.empty() && tag[0] == '$') {
                if (tag == "$date" && inner.is_number())
                    return PropertyListValue(Date::timeIntervalSinceReferenceDate(inner.get<double>()));
                if (tag == "$data" && inner.is_string()) {
                    auto bytes = Data::base64Encoded(inner.get<std::string>());
                    if (!bytes) return failure("bytes that are not base64");
                    return PropertyListValue(std::move(*bytes));
                }
                if (tag == "$real" && inner.is_string()) {
                    auto text = inner.get<std::string>();
                    if (text == "nan") return PropertyListValue(std::numeric_limits<double>::quiet_NaN());
                    if (text == "inf") return PropertyListValue(std::numeric_limits<double>::infinity());
                    if (text == "-inf") return PropertyListValue(-std::numeric_limits<double>::infinity());
                }
                if (tag == "$dictionary" && inner.is_object()) {
                    // Going straight to dictionaryFromJSON keeps the inner "$" key from being
                    // taken for a tag, which undoes the wrapping done by toJSON.
                    auto d = dictionaryFromJSON(inner, depth + 1);
                    if (!d) return tl::unexpected(d.error());
                    return PropertyListValue(std::move(*d));
                }
                return failure("unknown tagged value " + tag);
            }
        }
        // Passes depth unchanged, since j is the dictionary and dictionaryFromJSON adds the level
        // for its members.
        auto d = dictionaryFromJSON(j, depth);
        if (!d) return tl::unexpected(d.error());
        return PropertyListValue(std::move(*d));
    }
    default: return failure("null or other value that no property list holds");
    }
}

} // namespace

std::string encode(const PropertyListDictionary& dictionary) {
    // Indents with one tab per level. The replace handler puts U+FFFD in place of invalid UTF-8
    // where the default would throw, so such text does not read back unchanged.
    return toJSON(dictionary).dump(1, '\t', false, json::error_handler_t::replace);
}

tl::expected<PropertyListDictionary, Error> decode(std::string_view text) {
    if (auto problem = jsonTextProblem(text)) return failure("not JSON: " + *problem);
    // The false argument turns parser exceptions off; a syntax error yields a discarded value,
    // tested next.
    json j = json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return failure("not JSON");
    if (!j.is_object()) return failure("not a dictionary");
    auto value = fromJSON(j, 0);
    if (!value) return tl::unexpected(value.error());
    // Needed although j is an object: a top-level {"$date": 0} passes the earlier test but decodes
    // to a date.
    if (!value->dictionary()) return failure("not a dictionary");
    return *value->dictionary();
}

} // namespace Foundation::PropertyListJSON
