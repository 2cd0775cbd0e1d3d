#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <optional>
#include <utility>
#include <variant>

namespace Mornel {

// A value of one of two types. In JSON it is an object with the single member
// "left" or "right"; reading tries "left" first, then "right".
template <class L, class R>
class Either {
public:
    static Either left(L value) { return Either(std::in_place_index<0>, std::move(value)); }
    static Either right(R value) { return Either(std::in_place_index<1>, std::move(value)); }

    // The value of that side, or nothing.
    std::optional<L> left() const {
        if (storage_.index() == 0) return std::get<0>(storage_);
        return std::nullopt;
    }
    std::optional<R> right() const {
        if (storage_.index() == 1) return std::get<1>(storage_);
        return std::nullopt;
    }
    bool isLeft() const { return storage_.index() == 0; }
    bool isRight() const { return storage_.index() == 1; }

    friend bool operator==(const Either& a, const Either& b)
        requires std::equality_comparable<L> && std::equality_comparable<R>
    {
        return a.storage_ == b.storage_;
    }

    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const
        requires Foundation::Encodable<L> && Foundation::Encodable<R>
    {
        auto container = encoder.container();
        if (isLeft()) return container.encode("left", std::get<0>(storage_));
        return container.encode("right", std::get<1>(storage_));
    }

    // A failure to read either side (missing, null or of the wrong shape) is
    // dropped; when neither side can be read the error is key-not-found for
    // "left" with "Neither left nor right could be found".
    static Foundation::Decoded<Either> decode(const Foundation::Decoder& decoder)
        requires Foundation::Decodable<L> && Foundation::Decodable<R>
    {
        auto container = decoder.container();
        if (!container) return tl::unexpected(std::move(container.error()));
        if (auto value = container->template decode<L>("left")) return left(std::move(*value));
        if (auto value = container->template decode<R>("right")) return right(std::move(*value));
        return tl::unexpected(Foundation::DecodingError::keyNotFound(
            Foundation::CodingKey::key("left"), container->codingPath(), "Neither left nor right could be found"));
    }

private:
    template <std::size_t I, class V>
    Either(std::in_place_index_t<I> index, V&& value) : storage_(index, std::forward<V>(value)) {}

    std::variant<L, R> storage_;
};

} // namespace Mornel
