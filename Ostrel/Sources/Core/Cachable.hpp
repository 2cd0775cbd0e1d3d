#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>

namespace UIKit {
class UIImage;
}

namespace Ostrel {

// How a kind of value turns into bytes and back, and how much memory it counts.
// Specialised for byte blocks, texts, images and JSON-coded records that
// declare themselves cachable.
template <class T>
struct Cachable;

template <>
struct Cachable<Foundation::Data> {
    static std::optional<Foundation::Data> fromData(const Foundation::Data& data) { return data; }
    static std::optional<Foundation::Data> toData(const Foundation::Data& value) { return value; }
    static std::int64_t bytesCount(const Foundation::Data& value) { return static_cast<std::int64_t>(value.count()); }
};

// UTF-8 text; bytes that are not valid UTF-8 make no text.
template <>
struct Cachable<std::string> {
    static std::optional<std::string> fromData(const Foundation::Data& data);
    static std::optional<Foundation::Data> toData(const std::string& value);
    static std::int64_t bytesCount(const std::string& value) { return static_cast<std::int64_t>(value.size()); }
};

// Images are decoded from PNG or JPEG and encoded to PNG; the memory they count is the
// decoded bitmap (rows times bytes per row), 1 for an image without a bitmap.
template <>
struct Cachable<std::shared_ptr<UIKit::UIImage>> {
    static std::optional<std::shared_ptr<UIKit::UIImage>> fromData(const Foundation::Data& data);
    static std::optional<Foundation::Data> toData(const std::shared_ptr<UIKit::UIImage>& value);
    static std::int64_t bytesCount(const std::shared_ptr<UIKit::UIImage>& value);
};

// A record opts into the JSON form by specialising this to true.
template <class R>
inline constexpr bool declaresCachable = false;

template <class R>
    requires(declaresCachable<R> && Foundation::Encodable<R> && Foundation::Decodable<R>)
struct Cachable<R> {
    static std::optional<R> fromData(const Foundation::Data& data) {
        auto decoded = Foundation::JSONDecoder().decode<R>(data);
        if (!decoded) return std::nullopt;
        return std::move(*decoded);
    }
    static std::optional<Foundation::Data> toData(const R& value) {
        auto encoded = Foundation::JSONEncoder().encode(value);
        if (!encoded) return std::nullopt;
        return std::move(*encoded);
    }
    static std::int64_t bytesCount(const R& value) {
        auto data = toData(value);
        return data ? static_cast<std::int64_t>(data->count()) : 1;
    }
};

template <class T>
concept CachableValue = requires(const T& value, const Foundation::Data& data) {
    { Cachable<T>::fromData(data) } -> std::same_as<std::optional<T>>;
    { Cachable<T>::toData(value) } -> std::same_as<std::optional<Foundation::Data>>;
    { Cachable<T>::bytesCount(value) } -> std::same_as<std::int64_t>;
};

// A value of any cachable kind, shared and immutable, that remembers its kind.
class AnyCachable {
public:
    template <CachableValue T>
    static AnyCachable make(T value) {
        return AnyCachable(std::make_shared<const Model<T>>(std::move(value)));
    }

    std::type_index type() const { return model_->type(); }
    template <class T>
    const T* as() const {
        if (model_->type() != std::type_index(typeid(T))) return nullptr;
        return &static_cast<const Model<T>&>(*model_).value;
    }
    std::optional<Foundation::Data> toData() const { return model_->toData(); }
    std::int64_t bytesCount() const { return model_->bytesCount(); }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual std::type_index type() const = 0;
        virtual std::optional<Foundation::Data> toData() const = 0;
        virtual std::int64_t bytesCount() const = 0;
    };
    template <class T>
    struct Model final : Concept {
        explicit Model(T v) : value(std::move(v)) {}
        std::type_index type() const override { return typeid(T); }
        std::optional<Foundation::Data> toData() const override { return Cachable<T>::toData(value); }
        std::int64_t bytesCount() const override { return Cachable<T>::bytesCount(value); }
        T value;
    };
    explicit AnyCachable(std::shared_ptr<const Concept> model) : model_(std::move(model)) {}
    std::shared_ptr<const Concept> model_;
};

// The kind a lookup asks for: its type and how to make one from bytes.
struct CachableKind {
    std::type_index type;
    std::optional<AnyCachable> (*fromData)(const Foundation::Data&);

    template <CachableValue T>
    static CachableKind of() {
        return {typeid(T), [](const Foundation::Data& data) -> std::optional<AnyCachable> {
                    auto value = Cachable<T>::fromData(data);
                    if (!value) return std::nullopt;
                    return AnyCachable::make<T>(std::move(*value));
                }};
    }
};

} // namespace Ostrel
