/*
 * Stores bytes in a vector and converts them to and from base64 text. Both directions pass through
 * 24-bit groups, which hold three bytes or four six-bit values; decoding finds the values in a
 * table built at compile time. Unreadable text gives an empty optional, while a bad index or range
 * goes to Runtime::precondition.
 */
#include "Platform/Foundation/Values/Data.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <array>
#include <functional>
#include <string_view>

namespace Foundation {

namespace {
// A character's position is its six-bit value, so this order has to agree with base64Value().
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Used just to fill the table below: 'a' gives 26, '0' gives 52, and -1 marks a byte outside the
// alphabet.
constexpr int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
} // namespace

Data::Data(const void* bytes, std::size_t count) {
    auto first = static_cast<const Byte*>(bytes);
    bytes_.assign(first, first + count);
}

Data Data::fromString(std::string_view text) { return Data(text.data(), text.size()); }

namespace {

// The value of each base64 character; 0xFF for every other byte.
constexpr std::array<std::uint8_t, 256> base64Table = [] {
    std::array<std::uint8_t, 256> table{};
    // Real values end at 63, so the high bit of 0xFF marks a bad byte and survives being combined
    // with others by OR.
    table.fill(0xFF);
    for (int c = 0; c < 256; ++c)
        if (const int value = base64Value(static_cast<char>(c)); value >= 0) table[c] = static_cast<std::uint8_t>(value);
    return table;
}();

} // namespace

std::optional<Data> Data::base64Encoded(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // Empty text has to leave here: the code below reads the last two characters and counts on at
    // least one group.
    if (text.empty()) return Data();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // Padding only at the end of the last group, and at most two.
    const std::size_t padding = in[text.size() - 1] == '=' ? (in[text.size() - 2] == '=' ? 2 : 1) : 0;
    const std::size_t groups = text.size() / 4;
    // Each pad stands for one missing byte: eight characters with one pad give 2 * 3 - 1 = 5
    // bytes.
    std::vector<Byte> out(groups * 3 - padding);
    Byte* o = out.data();
    // Every group but the last is four characters of the alphabet: one pass,
    // with any other byte (a pad among them) caught by the combined high bit.
    std::uint8_t invalid = 0;
    for (std::size_t g = 0; g + 1 < groups; ++g, in += 4, o += 3) {
        const std::uint8_t a = base64Table[in[0]], b = base64Table[in[1]], c = base64Table[in[2]], d = base64Table[in[3]];
        invalid |= a | b | c | d;
        // "TWFu" has the values 19, 22, 5 and 46, which join to 0x4D616E, the bytes of "Man".
        const std::uint32_t group = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | d;
        o[0] = static_cast<Byte>(group >> 16);
        o[1] = static_cast<Byte>(group >> 8);
        o[2] = static_cast<Byte>(group);
    }
    // Tested once after the loop, which keeps the loop free of branches; the bytes written so far
    // are discarded.
    if (invalid & 0x80) return std::nullopt;
    std::uint8_t values[4];
    // The last group is checked by itself because pads may stand in it, counted as zero. A
    // misplaced pad still fails: in "A===" two pads are accepted and the "=" at index 1 is looked
    // up and found invalid.
    for (std::size_t k = 0; k < 4; ++k) {
        values[k] = k < 4 - padding ? base64Table[in[k]] : 0;
        if (values[k] & 0x80) return std::nullopt;
    }
    const std::uint32_t group = (std::uint32_t(values[0]) << 18) | (std::uint32_t(values[1]) << 12) |
                                (std::uint32_t(values[2]) << 6) | values[3];
    o[0] = static_cast<Byte>(group >> 16);
    // Bytes that the padding removed have no room in `out`, so they must not be written.
    if (padding < 2) o[1] = static_cast<Byte>(group >> 8);
    if (padding < 1) o[2] = static_cast<Byte>(group);
    return Data(std::move(out));
}

std::string Data::base64EncodedString() const {
    std::string text;
    // Four characters for each started group of three bytes: 5 bytes give (5 + 2) / 3 * 4 = 8.
    text.reserve((bytes_.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes_.size(); i += 3) {
        std::uint32_t group = (bytes_[i] << 16) | (bytes_[i + 1] << 8) | bytes_[i + 2];
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text.push_back(alphabet[(group >> 6) & 63]);
        text.push_back(alphabet[group & 63]);
    }
    std::size_t rest = bytes_.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero bits: the single byte 0x4D gives the values 19 and 16, hence
        // "TQ==".
        std::uint32_t group = bytes_[i] << 16;
        if (rest == 2) group |= bytes_[i + 1] << 8;
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text.push_back(rest == 2 ? alphabet[(group >> 6) & 63] : '=');
        text.push_back('=');
    }
    return text;
}

Data::Byte Data::operator[](std::size_t index) const {
    Runtime::precondition(index < bytes_.size(), "Data index out of range");
    return bytes_[index];
}

Data Data::subdata(std::size_t from, std::size_t count) const {
    // Written as a subtraction because `from + count` could wrap around; the first test keeps the
    // subtraction from going below zero. An empty range at the very end is allowed.
    Runtime::precondition(from <= bytes_.size() && count <= bytes_.size() - from, "Data range out of bounds");
    return Data(std::vector<Byte>(bytes_.begin() + from, bytes_.begin() + from + count));
}

void Data::append(const Data& other) { bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end()); }

void Data::append(const void* bytes, std::size_t count) {
    auto first = static_cast<const Byte*>(bytes);
    bytes_.insert(bytes_.end(), first, first + count);
}

} // namespace Foundation

// Hashes the content with its length, so zero bytes count and equal buffers hash alike.
std::size_t std::hash<Foundation::Data>::operator()(const Foundation::Data& data) const noexcept {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.count()));
}
