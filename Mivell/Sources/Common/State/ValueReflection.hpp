#pragma once

#include "Mornel/Sources/Core/LateInit.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/TypeName.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Foundation/Values/UUID.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Mivell {

struct ReflectedValue;
// A child of a record: its name (none for an unnamed one) and its value.
using ReflectedChild = std::pair<std::optional<std::string>, ReflectedValue>;
using ReflectedChildren = std::vector<ReflectedChild>;

// A value as a reader of the state sees it: what kind of value it is and
// what it holds. Records give their named children on demand, so a value is
// only walked as deep as someone looks.
struct ReflectedValue {
    enum class Kind {
        record,      // named children (a struct)
        object,      // named children (a shared object)
        scalar,      // `text` is its debug description: numbers and Booleans as written, enumerations by type
        text,        // `text` is the text itself
        array,       // `elements` in order
        dictionary,  // `keys` (debug descriptions) and `elements`, entry by entry
        set,         // `elements` in the set's order
        optional,    // `elements` holds the wrapped value, or nothing
        date,        // `date`
        lateInit,    // `elements` holds the value, or nothing when unset
        url,         // `text` is the address
    };

    Kind kind = Kind::scalar;
    std::string text;
    std::vector<ReflectedValue> elements;
    std::vector<std::string> keys;
    Foundation::Date date;
    std::function<ReflectedChildren()> children;

    static ReflectedValue of(Kind kind, std::string text = {}) {
        ReflectedValue value;
        value.kind = kind;
        value.text = std::move(text);
        return value;
    }
    static ReflectedValue scalar(std::string description) { return of(Kind::scalar, std::move(description)); }
    static ReflectedValue textValue(std::string text) { return of(Kind::text, std::move(text)); }
    static ReflectedValue record(std::function<ReflectedChildren()> children, bool isObject = false) {
        ReflectedValue value;
        value.kind = isObject ? Kind::object : Kind::record;
        value.children = std::move(children);
        return value;
    }
    bool isRecordOrObject() const { return kind == Kind::record || kind == Kind::object; }
};

// The fields a record lists for readers: `add("name", member)` in
// declaration order. A record type adopts it with a member
// `void reflectFields(ReflectedFields&) const`.
class ReflectedFields {
public:
    template <class V>
    void add(std::string name, const V& value);
    ReflectedChildren take() { return std::move(children_); }

private:
    ReflectedChildren children_;
};

namespace ReflectionDetail {
// A JSON value as records, arrays, texts and scalars.
ReflectedValue fromJSON(const Foundation::AnyJSON& json);
std::string describe(double value);
// A text in double quotes, with quotes and backslashes escaped.
std::string quoted(const std::string& text);

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsLateInit : std::false_type {};
template <class T> struct IsLateInit<Mornel::LateInit<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsMap : std::false_type {};
template <class K, class V, class C, class A> struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A> struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class T> struct IsSet : std::false_type {};
template <class T, class C, class A> struct IsSet<std::set<T, C, A>> : std::true_type {};
template <class T, class H, class E, class A> struct IsSet<std::unordered_set<T, H, E, A>> : std::true_type {};
template <class T> struct IsShared : std::false_type {};
template <class T> struct IsShared<std::shared_ptr<T>> : std::true_type {};
} // namespace ReflectionDetail

// Reflects any value: the standard containers, optionals, late-initialised
// values, texts, numbers, dates and addresses by their kinds; records by the
// fields they list, else by their coded form; anything else by its type name.
template <class T>
ReflectedValue reflect(const T& value) {
    using namespace ReflectionDetail;
    if constexpr (std::is_same_v<T, std::string>) {
        return ReflectedValue::textValue(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return ReflectedValue::scalar(value ? "true" : "false");
    } else if constexpr (std::is_integral_v<T>) {
        return ReflectedValue::scalar(std::to_string(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return ReflectedValue::scalar(describe(static_cast<double>(value)));
    } else if constexpr (std::is_enum_v<T>) {
        return ReflectedValue::scalar(Foundation::typeName<T>() + "(" +
                                      std::to_string(static_cast<long long>(static_cast<std::underlying_type_t<T>>(value))) + ")");
    } else if constexpr (std::is_same_v<T, Foundation::Date>) {
        ReflectedValue reflected = ReflectedValue::of(ReflectedValue::Kind::date);
        reflected.date = value;
        return reflected;
    } else if constexpr (std::is_same_v<T, Foundation::URL>) {
        return ReflectedValue::of(ReflectedValue::Kind::url, value.absoluteString());
    } else if constexpr (std::is_same_v<T, Foundation::UUID>) {
        return ReflectedValue::scalar(value.uuidString());
    } else if constexpr (IsOptional<T>::value || IsLateInit<T>::value) {
        ReflectedValue reflected =
            ReflectedValue::of(IsOptional<T>::value ? ReflectedValue::Kind::optional : ReflectedValue::Kind::lateInit);
        if constexpr (IsOptional<T>::value) {
            if (value) reflected.elements.push_back(reflect(*value));
        } else {
            if (value.isPresent()) reflected.elements.push_back(reflect(value.wrappedValue()));
        }
        return reflected;
    } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
        ReflectedValue reflected = ReflectedValue::of(IsVector<T>::value ? ReflectedValue::Kind::array : ReflectedValue::Kind::set);
        for (const auto& element : value) reflected.elements.push_back(reflect(element));
        return reflected;
    } else if constexpr (IsMap<T>::value) {
        ReflectedValue reflected = ReflectedValue::of(ReflectedValue::Kind::dictionary);
        for (const auto& [key, element] : value) {
            const ReflectedValue keyValue = reflect(key);
            reflected.keys.push_back(keyValue.kind == ReflectedValue::Kind::text ? quoted(keyValue.text) : keyValue.text);
            reflected.elements.push_back(reflect(element));
        }
        return reflected;
    } else if constexpr (IsShared<T>::value) {
        if (!value) return ReflectedValue::scalar("nil");
        ReflectedValue inner = reflect(*value);
        if (inner.kind == ReflectedValue::Kind::record) inner.kind = ReflectedValue::Kind::object;
        return inner;
    } else if constexpr (requires(const T& v, ReflectedFields& fields) { v.reflectFields(fields); }) {
        return ReflectedValue::record([value] {
            ReflectedFields fields;
            value.reflectFields(fields);
            return fields.take();
        });
    } else if constexpr (Foundation::Encodable<T>) {
        auto text = Foundation::JSONEncoder().encodeToString(value);
        if (!text) return ReflectedValue::scalar(Foundation::typeName<T>());
        auto json = Foundation::JSONSerialization::jsonObject(*text, {.fragmentsAllowed = true});
        return json ? fromJSON(*json) : ReflectedValue::scalar(Foundation::typeName<T>());
    } else {
        return ReflectedValue::scalar(Foundation::typeName<T>());
    }
}

template <class V>
void ReflectedFields::add(std::string name, const V& value) {
    children_.emplace_back(std::move(name), reflect(value));
}

} // namespace Mivell
