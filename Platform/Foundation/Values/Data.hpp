#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

// A buffer of bytes with value semantics.
class Data {
public:
    using Byte = std::uint8_t;

    Data() = default;
    explicit Data(std::vector<Byte> bytes) : bytes_(std::move(bytes)) {}
    Data(std::initializer_list<Byte> bytes) : bytes_(bytes) {}
    Data(const void* bytes, std::size_t count);

    // The bytes of a text as they are (UTF-8 stays UTF-8).
    static Data fromString(std::string_view text);

    // Reads standard base64 (RFC 4648 alphabet, "=" padding to a multiple of
    // four characters). Any other character, a missing or misplaced pad, or a
    // length that is not a multiple of four gives nothing.
    static std::optional<Data> base64Encoded(std::string_view text);

    // Standard base64 with "=" padding and no line breaks.
    std::string base64EncodedString() const;

    std::size_t count() const { return bytes_.size(); }
    bool isEmpty() const { return bytes_.empty(); }
    const Byte* data() const { return bytes_.data(); }
    const std::vector<Byte>& bytes() const { return bytes_; }
    Byte operator[](std::size_t index) const;

    // The bytes as a text, byte for byte.
    std::string toString() const { return std::string(bytes_.begin(), bytes_.end()); }

    // The bytes in [from, from + count); out of range stops the program.
    Data subdata(std::size_t from, std::size_t count) const;

    void append(const Data& other);
    void append(const void* bytes, std::size_t count);

    std::vector<Byte>::const_iterator begin() const { return bytes_.begin(); }
    std::vector<Byte>::const_iterator end() const { return bytes_.end(); }

    friend bool operator==(const Data&, const Data&) = default;

private:
    std::vector<Byte> bytes_;
};

} // namespace Foundation

template <>
struct std::hash<Foundation::Data> {
    std::size_t operator()(const Foundation::Data& data) const noexcept;
};
