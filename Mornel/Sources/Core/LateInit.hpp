#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Foundation/Values/TypeName.hpp"

#include <concepts>
#include <optional>
#include <string>
#include <utility>

namespace Mornel {

namespace detail {
// Stops the program: "Trying to access <type> before setting it."
[[noreturn]] void lateInitAccessedBeforeSet(const std::string& typeName);
} // namespace detail

// A field that is set after its owner is built. Reading it before a value was
// written stops the program with "Trying to access " + the held type's name +
// " before setting it." (the name without namespaces, generic arguments in
// angle brackets: UUID, Array<Int>). Nothing in it is synchronised: the owner
// sets it before any reader runs.
template <class T>
class LateInit {
public:
    LateInit() = default;
    LateInit(T value) : storage_(std::move(value)) {}
    // A wrapper holding a text, from a literal.
    LateInit(const char* text)
        requires std::same_as<T, std::string>
        : storage_(std::string(text)) {}

    // The value; stops the program when none was set.
    const T& wrappedValue() const {
        if (!storage_) detail::lateInitAccessedBeforeSet(Foundation::typeName<T>());
        return *storage_;
    }
    // Stores the value, replacing any earlier one.
    void setWrappedValue(T value) { storage_ = std::move(value); }
    LateInit& operator=(T value) {
        storage_ = std::move(value);
        return *this;
    }
    // Reads the value (stopping the program when none was set), applies the
    // change to a copy and stores the result.
    template <class Change>
    void modify(Change&& change) {
        T copy = wrappedValue();
        std::forward<Change>(change)(copy);
        storage_ = std::move(copy);
    }

    const T& operator*() const { return wrappedValue(); }
    const T* operator->() const { return &wrappedValue(); }

    // The wrapper itself, to ask about presence without reading the value.
    const LateInit& projectedValue() const { return *this; }
    bool isPresent() const { return storage_.has_value(); }
    bool isNotPresent() const { return !storage_.has_value(); }

    // Both absent: equal; one absent: unequal; both present: the values decide.
    friend bool operator==(const LateInit& a, const LateInit& b)
        requires std::equality_comparable<T>
    {
        return a.storage_ == b.storage_;
    }

    // One single value: null when absent, else the value's own coding.
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const
        requires Foundation::Encodable<T>
    {
        if (!storage_) return encoder.encodeNil();
        return Foundation::encodeValue(encoder, *storage_);
    }
    // Null gives an absent wrapper; any other value is decoded as T.
    static Foundation::Decoded<LateInit> decode(const Foundation::Decoder& decoder)
        requires Foundation::Decodable<T>
    {
        if (decoder.isNull()) return LateInit();
        auto value = Foundation::decodeValue<T>(decoder);
        if (!value) return tl::unexpected(std::move(value.error()));
        return LateInit(std::move(*value));
    }

private:
    std::optional<T> storage_;
};

} // namespace Mornel
