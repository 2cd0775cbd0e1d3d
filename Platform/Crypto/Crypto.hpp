#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Cryptography over OpenSSL 3: digests, HMAC, hexadecimal text, AES in CBC
// mode, RSA public-key encryption and the hybrid (AES key under RSA) sealing.
// Every operation is a function of its inputs and safe on any thread.
namespace Crypto {

// Inputs are any contiguous bytes (Foundation::Data, std::vector, arrays).
using ByteView = std::span<const std::uint8_t>;

// The bytes of a text, as they are (UTF-8 for the system's texts).
inline ByteView bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct CryptoError {
    enum class Kind {
        invalidKeySize,       // the key does not fit the algorithm
        invalidIVSize,        // the initialisation vector is not one block long
        unsupportedAlgorithm, // an algorithm or options value this wrapper does not know
        invalidPublicKey,     // the key text is not an RSA public key
        dataTooLong,          // more data than one RSA block can carry
        decryptionFailed,     // wrong key, damaged data or bad padding
        internal,             // OpenSSL refused to work
    };
    Kind kind;
    std::string message;
    bool operator==(const CryptoError&) const = default;
};

inline constexpr std::string_view errorDomain = "Crypto.CryptoError";
std::string_view toString(CryptoError::Kind kind);

template <class T>
using Result = tl::expected<T, Foundation::Error>;

// ---- Digests and HMAC ----------------------------------------------------

enum class HashAlgorithm { sha256, sha512 };

// Digest length in bytes: 32 for SHA-256, 64 for SHA-512.
std::size_t digestLength(HashAlgorithm algorithm);

Foundation::Data digest(ByteView data, HashAlgorithm algorithm);
inline Foundation::Data sha256(ByteView data) { return digest(data, HashAlgorithm::sha256); }
inline Foundation::Data sha512(ByteView data) { return digest(data, HashAlgorithm::sha512); }

// HMAC (RFC 2104) of `data` under `key`.
Foundation::Data hmac(ByteView data, ByteView key, HashAlgorithm algorithm);
inline Foundation::Data hmacSHA512(ByteView data, ByteView key) { return hmac(data, key, HashAlgorithm::sha512); }
inline Foundation::Data hmacSHA256(ByteView data, ByteView key) { return hmac(data, key, HashAlgorithm::sha256); }

// ---- Hexadecimal ---------------------------------------------------------

// Two digits per byte, lower case unless asked otherwise.
std::string hexString(ByteView data, bool uppercase = false);
// The bytes of a hexadecimal text (either case, even length); nothing for any other text.
std::optional<Foundation::Data> bytesFromHex(std::string_view hex);

// ---- Symmetric encryption ------------------------------------------------

// Algorithm values as callers store them: 0 = AES-128 (16-byte key),
// 1 = AES-192 (24-byte key), 2 = AES-256 (32-byte key).
enum class Algorithm : int { aes128 = 0, aes192 = 1, aes256 = 2 };
// Options values: 0 = CBC mode with PKCS#7 padding.
enum class Options : int { cbcPKCS7Padding = 0 };

std::optional<Algorithm> algorithmFromRawValue(int rawValue);
std::optional<Options> optionsFromRawValue(int rawValue);
std::size_t keySize(Algorithm algorithm);
inline constexpr std::size_t blockSize = 16;

// Encrypts `data` with `key` (exactly keySize(algorithm) bytes) and a 16-byte
// initialisation vector; decrypt inverts it and fails on a wrong key or
// damaged data when the padding does not check out.
Result<Foundation::Data> encrypt(ByteView data, ByteView key, ByteView iv, Algorithm algorithm,
                      Options options = Options::cbcPKCS7Padding);
Result<Foundation::Data> decrypt(ByteView data, ByteView key, ByteView iv, Algorithm algorithm,
                      Options options = Options::cbcPKCS7Padding);

// The same, with raw algorithm and options values as stored by callers; an
// unknown value fails with unsupportedAlgorithm.
Result<Foundation::Data> encrypt(ByteView data, ByteView key, ByteView iv, int algorithm, int options);
Result<Foundation::Data> decrypt(ByteView data, ByteView key, ByteView iv, int algorithm, int options);

// `count` bytes from the system's secure random source.
Foundation::Data randomBytes(std::size_t count);

// ---- RSA -----------------------------------------------------------------

// Encrypts `data` with an RSA public key under PKCS #1 v1.5 padding. The key
// text is PEM ("-----BEGIN PUBLIC KEY-----" or "-----BEGIN RSA PUBLIC KEY-----")
// or the base64 text of the same DER bytes. `data` must leave 11 bytes of the
// key's size for the padding.
Result<Foundation::Data> rsaEncrypt(ByteView data, std::string_view publicKey);

// Hybrid sealing: a fresh AES-128 key and IV for this call, the data under
// them (CBC, PKCS#7), and the AES key under the RSA public key (PKCS #1 v1.5).
struct HybridCiphertext {
    Foundation::Data encryptedKey;
    Foundation::Data iv;
    Foundation::Data encryptedData;
};
Result<HybridCiphertext> hybridEncrypt(ByteView data, std::string_view publicKey);

} // namespace Crypto
