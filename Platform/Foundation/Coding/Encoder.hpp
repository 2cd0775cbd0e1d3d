#pragma once

// Writing values: an encoder for one place in the output and the containers
// it opens (object, array, single value).

#include "Platform/Foundation/Coding/Codable.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// A place in the output document that one value is written into.
class Encoder {
public:
    Encoder(JSONNode* node, detail::PathLink link, const detail::CodingContext* context)
        : node_(node), link_(link), context_(context) {}

    CodingPath codingPath() const { return link_.path(); }
    const UserInfo& userInfo() const;

    KeyedEncodingContainer container() const;
    UnkeyedEncodingContainer unkeyedContainer() const;
    SingleValueEncodingContainer singleValueContainer() const;

    // Single values; `type` names the value's type in errors.
    EncodeResult encodeNil() const;
    EncodeResult encodeBool(bool value) const;
    EncodeResult encodeString(std::string_view value) const;
    EncodeResult encodeSigned(std::int64_t value) const;
    EncodeResult encodeUnsigned(std::uint64_t value) const;
    EncodeResult encodeDouble(double value, std::string_view type = "Double") const;

    EncodingError invalidValue(std::string type, std::string description) const;

    JSONNode* node() const { return node_; }
    const detail::PathLink& link() const { return link_; }
    const detail::CodingContext* context() const { return context_; }

private:
    JSONNode* node_;
    detail::PathLink link_;
    const detail::CodingContext* context_;
};


namespace detail {
// After a nested value was written: a value that wrote nothing becomes {}.
void settleEncodedNode(JSONNode* node);
} // namespace detail

class SingleValueEncodingContainer {
public:
    explicit SingleValueEncodingContainer(const Encoder& encoder) : encoder_(encoder) {}

    CodingPath codingPath() const { return encoder_.codingPath(); }
    EncodeResult encodeNil() const { return encoder_.encodeNil(); }
    template <Encodable T>
    EncodeResult encode(const T& value) const {
        return encodeValue(encoder_, value);
    }

private:
    Encoder encoder_;
};

class KeyedEncodingContainer {
public:
    KeyedEncodingContainer(JSONNode* node, detail::PathLink link, const detail::CodingContext* context)
        : node_(node), link_(link), context_(context) {}

    CodingPath codingPath() const { return link_.path(); }

    // Writes `value` under `key` (an empty optional writes null).
    template <Encodable T>
    EncodeResult encode(std::string_view key, const T& value) const {
        std::string_view stored;
        JSONNode* child = slot(key, stored);
        if (!child) return tl::unexpected(tooDeep(key));
        auto result = encodeValue(Encoder(child, link_.member(stored), context_), value);
        if (result) detail::settleEncodedNode(child);
        return result;
    }

    // Writes `value` under `key` when present; leaves the key out otherwise.
    template <Encodable T>
    EncodeResult encodeIfPresent(std::string_view key, const std::optional<T>& value) const {
        if (!value) return {};
        return encode(key, *value);
    }

    EncodeResult encodeNil(std::string_view key) const;
    KeyedEncodingContainer nestedContainer(std::string_view key) const;
    UnkeyedEncodingContainer nestedUnkeyedContainer(std::string_view key) const;

private:
    JSONNode* slot(std::string_view key, std::string_view& stored) const;
    EncodingError tooDeep(std::string_view key) const;

    JSONNode* node_;
    detail::PathLink link_;
    const detail::CodingContext* context_;
};

class UnkeyedEncodingContainer {
public:
    UnkeyedEncodingContainer(JSONNode* node, detail::PathLink link, const detail::CodingContext* context)
        : node_(node), link_(link), context_(context) {}

    CodingPath codingPath() const { return link_.path(); }
    int count() const;

    template <Encodable T>
    EncodeResult encode(const T& value) const {
        int position = 0;
        JSONNode* child = append(position);
        if (!child) return tl::unexpected(tooDeep());
        auto result = encodeValue(Encoder(child, link_.element(position), context_), value);
        if (result) detail::settleEncodedNode(child);
        return result;
    }
    EncodeResult encodeNil() const;

    // Reserves room for `count` more elements.
    void reserve(std::size_t count) const;

private:
    JSONNode* append(int& position) const;
    EncodingError tooDeep() const;

    JSONNode* node_;
    detail::PathLink link_;
    const detail::CodingContext* context_;
};

} // namespace Foundation
