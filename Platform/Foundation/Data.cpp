/*
 * Keeps a run of bytes in a vector that each object fills with its own copy, and converts it to
 * and from base64 text. Both directions work on 24-bit groups: three bytes on one side, four 6-bit
 * characters on the other. Malformed text is reported as an empty optional, while bad indexes and
 * ranges go to a runtime precondition. The hash reads the same bytes, so equal contents hash
 * alike.
 */
#include "Platform/Foundation/Data.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <functional>
#include <string_view>

namespace Foundation {

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for '=' too, so the decoder must handle padding before calling this.
int base64Value(char c) {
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

std::optional<Data> Data::base64Encoded(std::string_view text) {
    // Empty text passes this test, skips the loop and yields empty data rather than nullopt.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<Byte> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=') {
                // Padding only at the end of the last group, and at most two.
                if (!last || k < 2) return std::nullopt;
                ++padding;
                // A pad counts as zero bits so the group can still be assembled; the padding count
                // then decides how many bytes are kept.
                values[k] = 0;
                continue;
            }
            if (padding > 0) return std::nullopt; // a character after a pad
            values[k] = base64Value(c);
            if (values[k] < 0) return std::nullopt;
        }
        // "TWE=" gives 19, 22, 4 and a pad, so the group is 0x4D6100 and only 0x4D and 0x61 are
        // stored.
        std::uint32_t group = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        out.push_back(static_cast<Byte>(group >> 16));
        if (padding < 2) out.push_back(static_cast<Byte>((group >> 8) & 0xFF));
        if (padding < 1) out.push_back(static_cast<Byte>(group & 0xFF));
    }
    return Data(std::move(out));
}

std::string Data::base64EncodedString() const {
    std::string text;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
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
        // One or two bytes remain, placed at the top of the group with zeros below. A lone 0x4D
        // becomes "TQ==".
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
    // Comparing with the remaining size avoids overflow in from + count, and testing from first
    // keeps the subtraction from wrapping. Starting at the very end with a zero count is valid and
    // gives empty data.
    Runtime::precondition(from <= bytes_.size() && count <= bytes_.size() - from, "Data range out of bounds");
    return Data(std::vector<Byte>(bytes_.begin() + from, bytes_.begin() + from + count));
}

void Data::append(const Data& other) { bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end()); }

void Data::append(const void* bytes, std::size_t count) {
    auto first = static_cast<const Byte*>(bytes);
    bytes_.insert(bytes_.end(), first, first + count);
}

} // namespace Foundation

std::size_t std::hash<Foundation::Data>::operator()(const Foundation::Data& data) const noexcept {
    // The view carries an explicit length, so zero bytes are hashed like others, without copying.
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.count()));
}
