#pragma once

// Reading values: a decoder for one value of the input and the containers it
// opens (object, array, single value).

#include "Platform/Foundation/Coding/Codable.hpp"
#include "Platform/Foundation/Values/TypeName.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

// A view of one value of the input, with its place in the document.
class Decoder {
public:
    Decoder(const JSONNode* node, detail::PathLink link, const detail::CodingContext* context)
        : node_(node), link_(link), context_(context) {}

    CodingPath codingPath() const { return link_.path(); }
    const UserInfo& userInfo() const;

    // The value as an object, an array, or one single value.
    Decoded<KeyedDecodingContainer> container() const;
    Decoded<UnkeyedDecodingContainer> unkeyedContainer() const;
    SingleValueDecodingContainer singleValueContainer() const;

    JSONKind kind() const;
    bool isNull() const { return kind() == JSONKind::null; }

    // Single values; `type` names the asked-for type in errors.
    Decoded<bool> decodeBool() const;
    Decoded<std::string> decodeString() const;
    Decoded<double> decodeDouble(std::string_view type = "Double") const;
    Decoded<std::int64_t> decodeSigned(std::int64_t minimum, std::int64_t maximum, std::string_view type) const;
    Decoded<std::uint64_t> decodeUnsigned(std::uint64_t maximum, std::string_view type) const;

    // Errors about this value, with its coding path.
    DecodingError typeMismatch(std::string type, std::string description) const;
    DecodingError dataCorrupted(std::string description) const;

    // Implementation details for the containers.
    const JSONNode* node() const { return node_; }
    const detail::PathLink& link() const { return link_; }
    const detail::CodingContext* context() const { return context_; }

private:
    DecodingError mismatch(std::string_view type) const;

    const JSONNode* node_;
    detail::PathLink link_;
    const detail::CodingContext* context_;
};

class SingleValueDecodingContainer {
public:
    explicit SingleValueDecodingContainer(const Decoder& decoder) : decoder_(decoder) {}

    CodingPath codingPath() const { return decoder_.codingPath(); }
    bool decodeNil() const { return decoder_.isNull(); }
    JSONKind kind() const { return decoder_.kind(); }
    template <Decodable T>
    Decoded<T> decode() const {
        return decodeValue<T>(decoder_);
    }
    DecodingError dataCorruptedError(std::string description) const { return decoder_.dataCorrupted(std::move(description)); }
    DecodingError typeMismatchError(std::string type, std::string description) const {
        return decoder_.typeMismatch(std::move(type), std::move(description));
    }

private:
    const Decoder& decoder_;
};

class KeyedDecodingContainer {
public:
    KeyedDecodingContainer(const JSONNode* node, detail::PathLink link, const detail::CodingContext* context)
        : node_(node), link_(link), context_(context) {}

    CodingPath codingPath() const { return link_.path(); }
    const UserInfo& userInfo() const;
    // The member names, in the document's order (views into the input).
    std::vector<std::string_view> allKeys() const;
    bool contains(std::string_view key) const;

    template <Decodable T>
    Decoded<T> decode(std::string_view key) const {
        std::string_view stored;
        const JSONNode* child = find(key, stored);
        if (!child) return tl::unexpected(keyNotFound(key));
        return decodeValue<T>(Decoder(child, link_.member(stored), context_));
    }

    // Absent when the member is missing or null.
    template <Decodable T>
    Decoded<std::optional<T>> decodeIfPresent(std::string_view key) const {
        // Built in place: with a moved-in empty optional g++ 12 warns of a
        // value that may be used uninitialized.
        using Result = Decoded<std::optional<T>>;
        std::string_view stored;
        const JSONNode* child = find(key, stored);
        if (!child) return Result(tl::in_place);
        Decoder decoder(child, link_.member(stored), context_);
        if (decoder.isNull()) return Result(tl::in_place);
        auto value = decodeValue<T>(decoder);
        if (!value) return tl::unexpected(std::move(value.error()));
        return Result(tl::in_place, std::move(*value));
    }

    // Whether the member holds null; a missing member is an error.
    Decoded<bool> decodeNil(std::string_view key) const;
    Decoded<KeyedDecodingContainer> nestedContainer(std::string_view key) const;
    Decoded<UnkeyedDecodingContainer> nestedUnkeyedContainer(std::string_view key) const;

    DecodingError keyNotFound(std::string_view key) const;
    // A data-corrupted error for the member `key` (its path ends in the key).
    DecodingError dataCorruptedError(std::string_view key, std::string description) const;
    // A data-corrupted error for this container.
    DecodingError dataCorruptedError(std::string description) const;

private:
    const JSONNode* find(std::string_view key, std::string_view& stored) const;

    const JSONNode* node_;
    detail::PathLink link_;
    const detail::CodingContext* context_;
};

class UnkeyedDecodingContainer {
public:
    UnkeyedDecodingContainer(const JSONNode* node, detail::PathLink link, const detail::CodingContext* context)
        : node_(node), link_(link), context_(context) {}

    CodingPath codingPath() const { return link_.path(); }
    int count() const;
    bool isAtEnd() const { return currentIndex_ >= count(); }
    int currentIndex() const { return currentIndex_; }
    // Makes `index` the current index (0 below the start, count() past the
    // end), passing over what lies between undecoded.
    void moveTo(int index) {
        const int end = count();
        currentIndex_ = index < 0 ? 0 : index > end ? end : index;
    }

    // The element at the current index; the index moves on only on success.
    template <Decodable T>
    Decoded<T> decode() {
        const JSONNode* child = current();
        if (!child) return tl::unexpected(atEnd(typeName<T>()));
        auto value = decodeValue<T>(Decoder(child, link_.element(currentIndex_), context_));
        if (value) ++currentIndex_;
        return value;
    }

    // Absent for null (and the index moves on).
    template <Decodable T>
    Decoded<std::optional<T>> decodeIfPresent() {
        const JSONNode* child = current();
        if (!child) return tl::unexpected(atEnd(typeName<T>()));
        Decoder decoder(child, link_.element(currentIndex_), context_);
        if (decoder.isNull()) {
            ++currentIndex_;
            return std::optional<T>();
        }
        auto value = decodeValue<T>(decoder);
        if (!value) return tl::unexpected(std::move(value.error()));
        ++currentIndex_;
        return std::optional<T>(std::move(*value));
    }

    // True (and the index moves on) when the current element is null.
    Decoded<bool> decodeNil();
    Decoded<KeyedDecodingContainer> nestedContainer();
    Decoded<UnkeyedDecodingContainer> nestedUnkeyedContainer();

    DecodingError dataCorruptedError(std::string description) const;

private:
    const JSONNode* current() const;
    DecodingError atEnd(std::string type) const;

    const JSONNode* node_;
    detail::PathLink link_;
    const detail::CodingContext* context_;
    int currentIndex_ = 0;
};

} // namespace Foundation
