#include "Platform/Foundation/Values/UUID.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstring>
#include <functional>

namespace Foundation {

namespace {
constexpr char upperDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isHyphenPosition(std::size_t index) { return index == 8 || index == 13 || index == 18 || index == 23; }
// OpenSSL frees its state at exit unless told not to, and pool threads still
// finishing work while the process exits (a UUID, a TLS handshake) would then
// take freed locks. Said once as the library loads, before any other use.
[[maybe_unused]] const bool openSSLKeptUntilTheEnd = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

} // namespace

UUID::UUID() {
    if (RAND_bytes(bytes_.data(), static_cast<int>(bytes_.size())) != 1)
        Runtime::fatalError("The system's random source failed");
    bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40); // version 4
    bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80); // variant 1
}

std::optional<UUID> UUID::uuidString(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Bytes bytes{};
    std::size_t byteIndex = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int high = hexValue(text[i]);
        int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0 || isHyphenPosition(i + 1)) return std::nullopt;
        bytes[byteIndex++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return UUID(bytes);
}

std::string UUID::uuidString() const {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(upperDigits[bytes_[i] >> 4]);
        text.push_back(upperDigits[bytes_[i] & 0x0F]);
    }
    return text;
}

} // namespace Foundation

std::size_t std::hash<Foundation::UUID>::operator()(const Foundation::UUID& uuid) const noexcept {
    std::uint64_t halves[2];
    std::memcpy(halves, uuid.uuid().data(), sizeof halves);
    return std::hash<std::uint64_t>{}(halves[0] ^ (halves[1] * 0x9E3779B97F4A7C15ULL));
}
