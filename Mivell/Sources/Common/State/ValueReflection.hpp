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
#include <variant>
#include <vector>

namespace Mivell {

class SecretMenuItemAware;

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
        presented,   // `presentation` makes its own row
    };

    Kind kind = Kind::scalar;
    std::string text;
    std::vector<ReflectedValue> elements;
    std::vector<std::string> keys;
    Foundation::Date date;
    std::function<ReflectedChildren()> children;
    std::shared_ptr<const SecretMenuItemAware> presentation;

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

// A value shown by a text of its own: a case with a payload, or a value of a
// type that cannot be reflected where its field is listed.
struct ReflectedDescription {
    std::string text;
};

// The fields a record lists for readers: `add("name", member)` in
// declaration order. A record type adopts it with a member
// `void reflectFields(ReflectedFields&) const`.
class ReflectedFields {
public:
    template <class V>
    void add(std::string name, const V& value);
    // A field shown as a text row with the given description (a case with a
    // payload, a value of a type that cannot be reflected here).
    void addDescription(std::string name, std::string description) {
        children_.emplace_back(std::move(name), ReflectedValue::scalar(std::move(description)));
    }
    void addReflected(std::string name, ReflectedValue value) { children_.emplace_back(std::move(name), std::move(value)); }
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
// A dictionary key as its entry's label shows it: a text in double quotes,
// a record of a single raw value as that value, anything else as described.
std::string keyDescription(const ReflectedValue& key);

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
template <class T> struct IsVariant : std::false_type {};
template <class... T> struct IsVariant<std::variant<T...>> : std::true_type {};

// An enumeration case by name, when its type names its cases.
template <class T>
concept NamedCases = std::is_enum_v<T> && requires(T value) { std::string(toString(value)); };
} // namespace ReflectionDetail

// Reflects any value: a SecretMenuItemAware value by its own row; the
// standard containers, optionals, late-initialised values, texts, numbers,
// dates and addresses by their kinds; enumerations by their case (by the type
// and number when the type has no `toString`); records by the fields they
// list, else by their coded form; anything else by its type name.
template <class T>
ReflectedValue reflect(const T& value) {
    using namespace ReflectionDetail;
    if constexpr (std::is_class_v<T> && std::is_base_of_v<SecretMenuItemAware, T>) {
        ReflectedValue reflected = ReflectedValue::of(ReflectedValue::Kind::presented);
        reflected.presentation = std::make_shared<const T>(value);
        return reflected;
    } else if constexpr (std::is_same_v<T, ReflectedDescription>) {
        return ReflectedValue::scalar(value.text);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return ReflectedValue::textValue(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return ReflectedValue::scalar(value ? "true" : "false");
    } else if constexpr (std::is_integral_v<T>) {
        return ReflectedValue::scalar(std::to_string(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return ReflectedValue::scalar(describe(static_cast<double>(value)));
    } else if constexpr (NamedCases<T>) {
        return ReflectedValue::scalar(Foundation::fullTypeName(typeid(T)) + "." + std::string(toString(value)));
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
            reflected.keys.push_back(keyDescription(reflect(key)));
            reflected.elements.push_back(reflect(element));
        }
        return reflected;
    } else if constexpr (IsVariant<T>::value) {
        // A case with a payload is shown by its case alone.
        return std::visit([](const auto& alternative) {
            return ReflectedValue::scalar(Foundation::typeName<std::decay_t<decltype(alternative)>>());
        }, value);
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
