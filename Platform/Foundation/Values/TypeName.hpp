#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <type_traits>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Foundation {

// Two names of a type:
//  - typeName<T>(): the name as the platform prints it in messages;
//  - fullTypeName(typeid(T)): the run-time identity of a type, with its
//    namespaces and enclosing types.

// The full name of a type as this system names types at run time: its
// namespaces, enclosing types and own name joined by "." (Mivell::Review::StartFlow
// is "Mivell.Review.StartFlow"; template arguments follow in angle brackets).
// Stable for the life of the process; computed once per type.
const std::string& fullTypeName(const std::type_info& type);

// The name of a type as the platform prints it: the declared name without its
// namespace or enclosing types, generic arguments in angle brackets, and the
// standard types under their platform names (String, Int, Array<Int>,
// Dictionary<String, Double>, Optional<UUID>).
template <class T>
struct TypeName;

template <class T>
std::string typeName() {
    return TypeName<T>::name();
}

namespace detail {

template <class T>
constexpr std::string_view prettySignature() {
    return __PRETTY_FUNCTION__;
}

// The declared name from a compiler signature, without namespaces, enclosing
// types or template arguments.
std::string plainTypeName(std::string_view signature);

template <class... Args>
std::string joinedTypeNames() {
    std::string text;
    ((text += (text.empty() ? "" : ", ") + typeName<Args>()), ...);
    return text;
}

} // namespace detail

template <class T>
struct TypeName {
    static std::string name() { return detail::plainTypeName(detail::prettySignature<T>()); }
};

template <template <class...> class Template, class... Args>
struct TypeName<Template<Args...>> {
    static std::string name() {
        return detail::plainTypeName(detail::prettySignature<Template<Args...>>()) + "<" +
               detail::joinedTypeNames<Args...>() + ">";
    }
};

template <class T>
struct TypeName<const T> : TypeName<T> {};

#define ZAVE_PLATFORM_TYPE_NAME(type, text) \
    template <>                             \
    struct TypeName<type> {                 \
        static std::string name() { return text; } \
    };
ZAVE_PLATFORM_TYPE_NAME(bool, "Bool")
ZAVE_PLATFORM_TYPE_NAME(std::string, "String")
ZAVE_PLATFORM_TYPE_NAME(std::string_view, "String")
ZAVE_PLATFORM_TYPE_NAME(signed char, "Int8")
ZAVE_PLATFORM_TYPE_NAME(short, "Int16")
ZAVE_PLATFORM_TYPE_NAME(int, "Int32")
ZAVE_PLATFORM_TYPE_NAME(long, "Int")
ZAVE_PLATFORM_TYPE_NAME(long long, "Int")
ZAVE_PLATFORM_TYPE_NAME(unsigned char, "UInt8")
ZAVE_PLATFORM_TYPE_NAME(unsigned short, "UInt16")
ZAVE_PLATFORM_TYPE_NAME(unsigned int, "UInt32")
ZAVE_PLATFORM_TYPE_NAME(unsigned long, "UInt")
ZAVE_PLATFORM_TYPE_NAME(unsigned long long, "UInt")
ZAVE_PLATFORM_TYPE_NAME(float, "Float")
ZAVE_PLATFORM_TYPE_NAME(double, "Double")
#undef ZAVE_PLATFORM_TYPE_NAME

template <class T, class A>
struct TypeName<std::vector<T, A>> {
    static std::string name() { return "Array<" + typeName<T>() + ">"; }
};
template <class T>
struct TypeName<std::optional<T>> {
    static std::string name() { return "Optional<" + typeName<T>() + ">"; }
};
template <class T, class C, class A>
struct TypeName<std::set<T, C, A>> {
    static std::string name() { return "Set<" + typeName<T>() + ">"; }
};
template <class T, class H, class E, class A>
struct TypeName<std::unordered_set<T, H, E, A>> {
    static std::string name() { return "Set<" + typeName<T>() + ">"; }
};
template <class K, class V, class C, class A>
struct TypeName<std::map<K, V, C, A>> {
    static std::string name() { return "Dictionary<" + typeName<K>() + ", " + typeName<V>() + ">"; }
};
template <class K, class V, class H, class E, class A>
struct TypeName<std::unordered_map<K, V, H, E, A>> {
    static std::string name() { return "Dictionary<" + typeName<K>() + ", " + typeName<V>() + ">"; }
};

// A shared object is named as the object's type; a function as its signature.
template <class T>
struct TypeName<std::shared_ptr<T>> : TypeName<T> {};
template <class R, class... Args>
struct TypeName<std::function<R(Args...)>> {
    static std::string name() {
        std::string signature = "(";
        signature += detail::joinedTypeNames<Args...>();
        signature += ") -> ";
        signature += std::is_void_v<R> ? std::string("()") : typeName<R>();
        return signature;
    }
};

} // namespace Foundation
