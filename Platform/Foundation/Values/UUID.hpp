#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// A 128-bit universally unique identifier. A default-made UUID is a new random
// one (version 4, variant 1); its text is the upper-case, hyphenated
// 36-character form "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // A new random identifier.
    UUID();
    // The identifier with exactly these bytes.
    explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

    // Reads the hyphenated 8-4-4-4-12 hexadecimal form, in either case; any
    // other text gives nothing.
    static std::optional<UUID> uuidString(std::string_view text);

    // The upper-case, hyphenated text.
    std::string uuidString() const;
    const Bytes& uuid() const { return bytes_; }

    friend bool operator==(const UUID&, const UUID&) = default;
    friend auto operator<=>(const UUID&, const UUID&) = default;

private:
    Bytes bytes_{};
};

} // namespace Foundation

template <>
struct std::hash<Foundation::UUID> {
    std::size_t operator()(const Foundation::UUID& uuid) const noexcept;
};
