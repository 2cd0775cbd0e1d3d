/*
 * Wraps OpenSSL's EVP interface for digests, HMAC, AES in CBC mode, random bytes and RSA
 * encryption. The cipher and RSA functions return bad input as a typed error, whereas a failing
 * digest, HMAC or random source goes to Runtime::fatalError. Both AES directions, with enum or
 * integer arguments, meet in runCipher(), which checks its arguments before it starts a cipher.
 * hybridEncrypt() joins the pieces: a new AES key encrypts the data, and RSA encrypts that key.
 * Contexts and keys belong to unique_ptrs, so early returns release them.
 */
#include "Platform/Crypto/Crypto.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <memory>

namespace Crypto {
namespace {

Foundation::Error makeError(CryptoError::Kind kind, std::string message) {
    // Built first, because the next line moves `message` away. A short key reads "invalidKeySize:
    // 5 bytes, expected 16".
    std::string description = std::string(toString(kind)) + ": " + message;
    return Foundation::Error::typed(CryptoError{kind, std::move(message)}, std::string(errorDomain),
                                    static_cast<long>(kind), std::move(description));
}

std::string openSSLReason() {
    // Takes the oldest error in the thread's queue and then empties it, so that leftovers are not
    // given as the reason for a later failure.
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "OpenSSL error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Returns the bare error half of a result, which converts to whatever Result type the calling
// function has.
template <class T>
tl::unexpected<Foundation::Error> failure(CryptoError::Kind kind, T&& message) {
    return tl::make_unexpected(makeError(kind, std::forward<T>(message)));
}

// Algorithm objects are fetched once from the default provider and kept for the
// life of the process; fetching per call costs more than hashing a short text.
const EVP_MD* messageDigest(HashAlgorithm algorithm) {
    // Function statics are initialised once even if several threads arrive together, so no lock is
    // needed here.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    static EVP_MD* const sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
    return algorithm == HashAlgorithm::sha256 ? sha256 : sha512;
}

// HMAC takes its digest by name, not as a fetched object. The names must match those in
// messageDigest() and the sizes in digestLength().
const char* digestName(HashAlgorithm algorithm) { return algorithm == HashAlgorithm::sha256 ? "SHA256" : "SHA512"; }

EVP_MAC* hmacAlgorithm() {
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

const EVP_CIPHER* cbcCipher(Algorithm algorithm) {
    static EVP_CIPHER* const aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    static EVP_CIPHER* const aes192 = EVP_CIPHER_fetch(nullptr, "AES-192-CBC", nullptr);
    static EVP_CIPHER* const aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    switch (algorithm) {
    case Algorithm::aes128: return aes128;
    case Algorithm::aes192: return aes192;
    case Algorithm::aes256: return aes256;
    }
    // Reached only by a value outside the enum, which a cast can make. runCipher() reports the
    // null as unsupportedAlgorithm.
    return nullptr;
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MacContextFree {
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct KeyContextFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct DecoderFree {
    void operator()(OSSL_DECODER_CTX* ctx) const { OSSL_DECODER_CTX_free(ctx); }
};

// `encrypting` sets OpenSSL's direction and also decides how a failure is reported. Padding fills
// up to the next whole block: 15 bytes encrypt to 16, and 16 encrypt to 32.
Result<Foundation::Data> runCipher(ByteView data, ByteView key, ByteView iv, Algorithm algorithm, Options options, bool encrypting) {
    if (options != Options::cbcPKCS7Padding)
        return failure(CryptoError::Kind::unsupportedAlgorithm, "options " + std::to_string(static_cast<int>(options)));
    const EVP_CIPHER* cipher = cbcCipher(algorithm);
    if (!cipher)
        return failure(CryptoError::Kind::unsupportedAlgorithm, "algorithm " + std::to_string(static_cast<int>(algorithm)));
    // OpenSSL gets the key and the IV as bare pointers and reads as many bytes as the cipher
    // needs, so a short one would be read past its end.
    if (key.size() != keySize(algorithm))
        return failure(CryptoError::Kind::invalidKeySize, std::to_string(key.size()) + " bytes, expected " +
                                                              std::to_string(keySize(algorithm)));
    if (iv.size() != blockSize)
        return failure(CryptoError::Kind::invalidIVSize, std::to_string(iv.size()) + " bytes, expected 16");
    // Padding adds 1 to 16 bytes, so ciphertext is never empty and comes in whole blocks: 0 or 20
    // bytes stop here, 32 go on.
    if (!encrypting && (data.empty() || data.size() % blockSize != 0))
        return failure(CryptoError::Kind::decryptionFailed,
                       std::to_string(data.size()) + " bytes is not a whole number of blocks");

    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex2(ctx.get(), cipher, key.data(), iv.data(), encrypting ? 1 : 0, nullptr) != 1)
        return failure(CryptoError::Kind::internal, openSSLReason());

    // Room for the worst case, a whole extra block of padding: 32 bytes grow to 48.
    std::vector<std::uint8_t> out(data.size() + blockSize);
    std::size_t produced = 0;
    // EVP_CipherUpdate counts in int: feed very large inputs in pieces.
    constexpr std::size_t piece = 1 << 30;
    // Output is appended at `produced`, not at `offset`, because OpenSSL holds back an incomplete
    // block, and the last one when decrypting, and so may write less than it was fed. Empty data
    // skips the loop; the final call alone then makes its one block of padding.
    for (std::size_t offset = 0; offset < data.size(); offset += piece) {
        const int length = static_cast<int>(std::min(piece, data.size() - offset));
        int written = 0;
        if (EVP_CipherUpdate(ctx.get(), out.data() + produced, &written, data.data() + offset, length) != 1)
            return failure(CryptoError::Kind::internal, openSSLReason());
        produced += static_cast<std::size_t>(written);
    }
    int written = 0;
    // Encrypting, this writes the padded last block; decrypting, it checks the padding and strips
    // it. Success means that the padding was well formed, not that the key was the right one.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + produced, &written) != 1) {
        ERR_clear_error();
        return failure(encrypting ? CryptoError::Kind::internal : CryptoError::Kind::decryptionFailed,
                       encrypting ? "final block" : "bad padding: wrong key or damaged data");
    }
    produced += static_cast<std::size_t>(written);
    // Cuts off the unused room: 32 bytes of ciphertext with 5 of padding leave 27 of the 48.
    out.resize(produced);
    return Foundation::Data(std::move(out));
}

// Base64 as it comes in key texts: line breaks and blanks between the characters.
std::optional<Foundation::Data> base64Decode(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') compact.push_back(c);
    // Text of nothing but blanks counts as no key, not as a key of zero bytes.
    if (compact.empty()) return std::nullopt;
    return Foundation::Data::base64Encoded(compact);
}

// Reads an RSA public key from PEM or from base64 DER, in either the
// SubjectPublicKeyInfo or the PKCS #1 RSAPublicKey structure.
Result<std::unique_ptr<EVP_PKEY, KeyFree>> readPublicKey(std::string_view text) {
    Foundation::Data der;
    const char* inputType = "DER";
    // The BEGIN marker decides the form. PEM goes to the decoder as it stands, line breaks
    // included; anything else must be base64 and goes in as DER.
    if (text.find("-----BEGIN") != std::string_view::npos) {
        der = Foundation::Data::fromString(text);
        inputType = "PEM";
    } else if (auto decoded = base64Decode(text)) {
        der = std::move(*decoded);
    } else {
        return failure(CryptoError::Kind::invalidPublicKey, "neither PEM nor base64 text");
    }
    // The text does not say reliably which structure it holds, so each is tried in turn.
    // "type-specific" is OpenSSL's name for the PKCS #1 form.
    for (const char* structure : {"SubjectPublicKeyInfo", "type-specific"}) {
        EVP_PKEY* key = nullptr;
        std::unique_ptr<OSSL_DECODER_CTX, DecoderFree> decoder(OSSL_DECODER_CTX_new_for_pkey(
            &key, inputType, structure, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr));
        if (!decoder) continue;
        const unsigned char* cursor = der.data();
        std::size_t remaining = der.count();
        if (OSSL_DECODER_from_data(decoder.get(), &cursor, &remaining) == 1 && key) {
            // A failed first attempt may have queued errors even though the second succeeded; left
            // there, they would be reported for some later call.
            ERR_clear_error();
            return std::unique_ptr<EVP_PKEY, KeyFree>(key);
        }
        // Accepts null, so this also covers an attempt that made no key.
        EVP_PKEY_free(key);
    }
    ERR_clear_error();
    return failure(CryptoError::Kind::invalidPublicKey, "not an RSA public key");
}

} // namespace

// These names begin each error's description. There is no default case, so a compiler can warn
// when a new kind is not handled.
std::string_view toString(CryptoError::Kind kind) {
    switch (kind) {
    case CryptoError::Kind::invalidKeySize: return "invalidKeySize";
    case CryptoError::Kind::invalidIVSize: return "invalidIVSize";
    case CryptoError::Kind::unsupportedAlgorithm: return "unsupportedAlgorithm";
    case CryptoError::Kind::invalidPublicKey: return "invalidPublicKey";
    case CryptoError::Kind::dataTooLong: return "dataTooLong";
    case CryptoError::Kind::decryptionFailed: return "decryptionFailed";
    case CryptoError::Kind::internal: return "internal";
    }
    return "internal";
}

std::size_t digestLength(HashAlgorithm algorithm) { return algorithm == HashAlgorithm::sha256 ? 32 : 64; }

Foundation::Data digest(ByteView data, HashAlgorithm algorithm) {
    std::vector<std::uint8_t> out(digestLength(algorithm));
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, messageDigest(algorithm), nullptr) != 1)
        Runtime::fatalError("The digest could not be computed: " + openSSLReason());
    return Foundation::Data(std::move(out));
}

Foundation::Data hmac(ByteView data, ByteView key, HashAlgorithm algorithm) {
    std::unique_ptr<EVP_MAC_CTX, MacContextFree> ctx(EVP_MAC_CTX_new(hmacAlgorithm()));
    // HMAC needs to be told its digest. A length of 0 makes OpenSSL measure the name itself, and
    // the const_cast is there because the constructor takes a mutable pointer, though the name is
    // only read.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digestName(algorithm)), 0),
        OSSL_PARAM_construct_end(),
    };
    // An empty key is legal for HMAC; OpenSSL wants a non-null pointer for it.
    static const std::uint8_t emptyKey = 0;
    std::vector<std::uint8_t> out(digestLength(algorithm));
    std::size_t length = 0;
    if (!ctx || EVP_MAC_init(ctx.get(), key.empty() ? &emptyKey : key.data(), key.size(), params) != 1 ||
        EVP_MAC_update(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_MAC_final(ctx.get(), out.data(), &length, out.size()) != 1)
        Runtime::fatalError("The HMAC could not be computed: " + openSSLReason());
    return Foundation::Data(std::move(out));
}

std::string hexString(ByteView data, bool uppercase) {
    const char* digits = uppercase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out(data.size() * 2, '0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        // High half first: 0xa7 takes digits 10 and 7 and becomes "a7".
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0x0f];
    }
    return out;
}

std::optional<Foundation::Data> bytesFromHex(std::string_view hex) {
    // Each byte needs two digits. Empty text passes and gives empty data.
    if (hex.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<std::uint8_t> out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // "4F" gives 4 and 15, joined as 4 * 16 + 15 = 79. A single other character, such as a
        // blank or the x of "0x", rejects the whole text.
        const int high = nibble(hex[2 * i]);
        const int low = nibble(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return Foundation::Data(std::move(out));
}

std::optional<Algorithm> algorithmFromRawValue(int rawValue) {
    // The range has to keep step with the enum, since the cast below would take any number.
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<Algorithm>(rawValue);
}

std::optional<Options> optionsFromRawValue(int rawValue) {
    if (rawValue != 0) return std::nullopt;
    return Options::cbcPKCS7Padding;
}

std::size_t keySize(Algorithm algorithm) {
    switch (algorithm) {
    case Algorithm::aes128: return 16;
    case Algorithm::aes192: return 24;
    case Algorithm::aes256: return 32;
    }
    return 0;
}

Result<Foundation::Data> encrypt(ByteView data, ByteView key, ByteView iv, Algorithm algorithm, Options options) {
    return runCipher(data, key, iv, algorithm, options, true);
}

Result<Foundation::Data> decrypt(ByteView data, ByteView key, ByteView iv, Algorithm algorithm, Options options) {
    return runCipher(data, key, iv, algorithm, options, false);
}

namespace {
// Checks the integers before they become enums, so the message shows the number the caller passed.
// From there on the path is that of the enum form.
Result<Foundation::Data> runRaw(ByteView data, ByteView key, ByteView iv, int algorithm, int options, bool encrypting) {
    auto knownAlgorithm = algorithmFromRawValue(algorithm);
    if (!knownAlgorithm) return failure(CryptoError::Kind::unsupportedAlgorithm, "algorithm " + std::to_string(algorithm));
    auto knownOptions = optionsFromRawValue(options);
    if (!knownOptions) return failure(CryptoError::Kind::unsupportedAlgorithm, "options " + std::to_string(options));
    return runCipher(data, key, iv, *knownAlgorithm, *knownOptions, encrypting);
}
} // namespace

Result<Foundation::Data> encrypt(ByteView data, ByteView key, ByteView iv, int algorithm, int options) {
    return runRaw(data, key, iv, algorithm, options, true);
}

Result<Foundation::Data> decrypt(ByteView data, ByteView key, ByteView iv, int algorithm, int options) {
    return runRaw(data, key, iv, algorithm, options, false);
}

Foundation::Data randomBytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    // Zero bytes need no random source. A failure must not return, because the buffer starts out
    // as zeros and would pass for random data.
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1)
        Runtime::fatalError("The secure random source failed: " + openSSLReason());
    return Foundation::Data(std::move(out));
}

Result<Foundation::Data> rsaEncrypt(ByteView data, std::string_view publicKey) {
    auto key = readPublicKey(publicKey);
    if (!key) return tl::make_unexpected(key.error());
    const std::size_t modulus = static_cast<std::size_t>(EVP_PKEY_get_size(key->get()));
    // PKCS #1 v1.5 padding takes at least 11 bytes: a 2048-bit key has a modulus of 256 bytes and
    // so takes up to 245 bytes of data. Checked here, longer data gets its own error kind instead
    // of an internal one.
    if (data.size() + 11 > modulus)
        return failure(CryptoError::Kind::dataTooLong, std::to_string(data.size()) + " bytes for a " +
                                                           std::to_string(modulus * 8) + "-bit key");
    std::unique_ptr<EVP_PKEY_CTX, KeyContextFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key->get(), nullptr));
    std::size_t length = 0;
    // The order matters: the padding can be set only after the init, and the call without an
    // output buffer encrypts nothing but reports the room needed.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &length, data.data(), data.size()) != 1)
        return failure(CryptoError::Kind::internal, openSSLReason());
    std::vector<std::uint8_t> out(length);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &length, data.data(), data.size()) != 1)
        return failure(CryptoError::Kind::internal, openSSLReason());
    // The first length was an upper limit; the second call has set the real one.
    out.resize(length);
    return Foundation::Data(std::move(out));
}

Result<HybridCiphertext> hybridEncrypt(ByteView data, std::string_view publicKey) {
    // The AES key serves this one message and leaves only in its RSA-encrypted form. The IV is
    // returned as it is, because decryption needs it and it is not a secret.
    const Foundation::Data key = randomBytes(keySize(Algorithm::aes128));
    Foundation::Data iv = randomBytes(blockSize);
    // RSA sees only the 16 key bytes, so the data may be longer than the modulus. Going first, it
    // also reports a bad public key before the data is encrypted.
    auto encryptedKey = rsaEncrypt(key, publicKey);
    if (!encryptedKey) return tl::make_unexpected(encryptedKey.error());
    auto encryptedData = encrypt(data, key, iv, Algorithm::aes128);
    if (!encryptedData) return tl::make_unexpected(encryptedData.error());
    return HybridCiphertext{std::move(*encryptedKey), std::move(iv), std::move(*encryptedData)};
}

} // namespace Crypto
