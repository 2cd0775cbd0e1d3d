/*
 * Checks the Crypto wrapper against published vectors, round trips and inputs it must refuse.
 * Expected bytes are written as hexadecimal text and compared with what the wrapper returns. The
 * RSA and hybrid tests need a private key, which no Crypto function takes, so KeyPair goes to
 * OpenSSL directly, both to make one and to open what the wrapper sealed. Calls that must fail are
 * tabled as results with the expected kind, and kindOf unwraps their errors.
 */
#include "Platform/Crypto/Crypto.hpp"

#include <gtest/gtest.h>

#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Foundation::Data;

// A malformed literal is reported with its text, and the test then runs on with empty Data instead
// of reading an empty optional.
Data hex(std::string_view text) {
    auto bytes = Crypto::bytesFromHex(text);
    EXPECT_TRUE(bytes) << text;
    return bytes.value_or(Data{});
}

Data repeated(std::uint8_t value, std::size_t count) { return Data(Bytes(count, value)); }

Data text(std::string_view s) { return Data::fromString(s); }

// EXPECT is used here because the ASSERT macros need a function returning void. An error without a
// CryptoError inside falls back to `internal`, a kind that no table below expects, so the caller's
// comparison fails as well.
Crypto::CryptoError::Kind kindOf(const Foundation::Error& error) {
    EXPECT_EQ(error.domain(), Crypto::errorDomain);
    const auto* typed = error.as<Crypto::CryptoError>();
    EXPECT_NE(typed, nullptr) << error.localizedDescription();
    return typed ? typed->kind : Crypto::CryptoError::Kind::internal;
}

// An RSA key pair made for the test, with its public half as PEM and as base64 DER.
struct KeyPair {
    // Frees through EVP_PKEY_free, the deleter given in generate. Being shared, it lets a KeyPair
    // be copied, with the last copy freeing the key.
    std::shared_ptr<EVP_PKEY> key;
    std::string publicPEM;
    std::string publicPKCS1PEM;
    std::string publicBase64DER;

    static KeyPair generate(unsigned bits) {
        KeyPair pair;
        // The cast matters: the function is variadic and reads the RSA size as a size_t, so a
        // plain unsigned would be passed with the wrong type.
        pair.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)), EVP_PKEY_free);
        EXPECT_TRUE(pair.key);
        pair.publicPEM = write([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, pair.key.get()); });
        // "type-specific" asks for the PKCS #1 structure, headed BEGIN RSA PUBLIC KEY, where
        // PEM_write_bio_PUBKEY above writes the general BEGIN PUBLIC KEY form.
        pair.publicPKCS1PEM = write([&](BIO* bio) {
            std::unique_ptr<OSSL_ENCODER_CTX, decltype(&OSSL_ENCODER_CTX_free)> encoder(
                OSSL_ENCODER_CTX_new_for_pkey(pair.key.get(), EVP_PKEY_PUBLIC_KEY, "PEM", "type-specific", nullptr),
                OSSL_ENCODER_CTX_free);
            return OSSL_ENCODER_to_bio(encoder.get(), bio);
        });
        // The base64 body of the PEM is the DER text.
        std::string body;
        // Joins the lines that do not start with dashes, without their newlines. If the last line
        // has no newline, `end` is npos: substr then stops at the end of the text and `start`
        // jumps to the size, which ends the loop.
        for (std::size_t start = 0; start < pair.publicPEM.size();) {
            std::size_t end = pair.publicPEM.find('\n', start);
            std::string line = pair.publicPEM.substr(start, end - start);
            if (line.rfind("-----", 0) != 0) body += line;
            start = end == std::string::npos ? pair.publicPEM.size() : end + 1;
        }
        pair.publicBase64DER = body;
        return pair;
    }

    // Opens a cipher text with the private key, using the same PKCS #1 v1.5 padding that
    // rsaEncrypt applies. OpenSSL is called twice: first without a buffer to learn the room
    // needed, then to decrypt.
    Data decrypt(const Data& cipher) const {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr), EVP_PKEY_CTX_free);
        EXPECT_EQ(EVP_PKEY_decrypt_init(ctx.get()), 1);
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING), 1);
        size_t length = 0;
        EXPECT_EQ(EVP_PKEY_decrypt(ctx.get(), nullptr, &length, cipher.data(), cipher.count()), 1);
        Bytes out(length);
        EXPECT_EQ(EVP_PKEY_decrypt(ctx.get(), out.data(), &length, cipher.data(), cipher.count()), 1);
        // The first call gives only an upper bound and the second sets the true length. A 16-byte
        // message under a 2048-bit key would otherwise keep unused bytes at its end.
        out.resize(length);
        return Data(std::move(out));
    }

private:
    // Runs `writer` on a memory BIO and expects it to return 1. The BIO owns the bytes that `data`
    // points to, so they are copied into the string before the BIO is freed on return.
    template <class F>
    static std::string write(F&& writer) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        EXPECT_EQ(writer(bio.get()), 1);
        char* data = nullptr;
        long size = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<std::size_t>(size));
    }
};

// Made on the first call and shared by the RSA and hybrid tests, since generating a key of this
// size is slow. It is const, so no test can change it for another.
const KeyPair& keyPair2048() {
    static const KeyPair pair = KeyPair::generate(2048);
    return pair;
}

} // namespace

TEST(CryptoDigest, MatchesPublishedVectors) {
    struct Case { Data input; Crypto::HashAlgorithm algorithm; const char* digest; };
    const std::vector<Case> cases = {
        {text(""), Crypto::HashAlgorithm::sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {text("abc"), Crypto::HashAlgorithm::sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {text("abc"), Crypto::HashAlgorithm::sha512,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
        {text(""), Crypto::HashAlgorithm::sha512,
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f"
         "63b931bd47417a81a538327af927da3e"},
    };
    for (const auto& c : cases) EXPECT_EQ(Crypto::hexString(Crypto::digest(c.input, c.algorithm)), c.digest);
}

TEST(CryptoHMAC, MatchesRFC4231) {
    struct Case { const char* name; Data key; Data data; const char* sha512; };
    // The key of case 4 is the bytes 0x01 to 0x19 in order.
    Bytes key25Bytes;
    for (int i = 1; i <= 25; ++i) key25Bytes.push_back(static_cast<std::uint8_t>(i));
    const Data key25(key25Bytes);
    // Names are the RFC's case numbers. Cases 6 and 7 use a 131-byte key, longer than the 128-byte
    // block of SHA-512, so HMAC must hash the key before using it.
    const std::vector<Case> cases = {
        {"1", repeated(0x0b, 20), text("Hi There"),
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4"
         "be9d914eeb61f1702e696c203a126854"},
        {"2", text("Jefe"), text("what do ya want for nothing?"),
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fd"
         "caeab1a34d4a6b4b636e070a38bce737"},
        {"3", repeated(0xaa, 20), repeated(0xdd, 50),
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807"
         "b946a337bee8942674278859e13292fb"},
        {"4", key25, repeated(0xcd, 50),
         "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063"
         "a5f19741120c4f2de2adebeb10a298dd"},
        {"6", repeated(0xaa, 131), text("Test Using Larger Than Block-Size Key - Hash Key First"),
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e52"
         "95e64f73f63f0aec8b915a985d786598"},
        {"7", repeated(0xaa, 131),
         text("This is a test using a larger than block-size key and a larger than block-size data. The key "
              "needs to be hashed before being used by the HMAC algorithm."),
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15"
         "134676fb6de0446065c97440fa8c6a58"},
    };
    // The table lists the key first, but the functions take the data first. Both are byte views,
    // so swapped arguments would compile and only the digest would show it.
    for (const auto& c : cases) EXPECT_EQ(Crypto::hexString(Crypto::hmacSHA512(c.data, c.key)), c.sha512) << c.name;
    EXPECT_EQ(Crypto::hexString(Crypto::hmacSHA256(text("what do ya want for nothing?"), text("Jefe"))),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // An empty key is a valid HMAC key (it is padded with zeros like any short key).
    EXPECT_EQ(Crypto::hmacSHA256(text("x"), {}), Crypto::hmacSHA256(text("x"), repeated(0, 64)));
}

// 0x00 and 0x0f need their leading zero digit, and 0xa5 and 0xff show the letter case.
TEST(CryptoHex, WritesAndReadsBothCases) {
    const Data bytes = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(Crypto::hexString(bytes), "000fa5ff");
    EXPECT_EQ(Crypto::hexString(bytes, true), "000FA5FF");
    EXPECT_EQ(Crypto::bytesFromHex("000FA5ff"), bytes);
    // Empty text is valid and gives an optional holding empty Data, unlike the texts below, which
    // give no value.
    EXPECT_EQ(Crypto::bytesFromHex(""), Data{});
    // "0" fails on its odd length. The others have an even length, so they must fail on a
    // character: a letter past f, a space or a sign.
    for (const char* bad : {"0", "0g", "zz", "0 1f", "-1"}) EXPECT_FALSE(Crypto::bytesFromHex(bad)) << bad;
}

TEST(CryptoAES, MatchesNISTCBCVectorsAndRoundTrips) {
    // SP 800-38A F.2.1 and F.2.5: four blocks; the padded output adds one block after them.
    const Data iv = hex("000102030405060708090a0b0c0d0e0f");
    const Data plain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    struct Case { Crypto::Algorithm algorithm; const char* key; const char* cipher; };
    const std::vector<Case> cases = {
        {Crypto::Algorithm::aes128, "2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {Crypto::Algorithm::aes256, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    for (const auto& c : cases) {
        auto sealed = Crypto::encrypt(plain, hex(c.key), iv, c.algorithm);
        ASSERT_TRUE(sealed);
        // The plain text is 64 bytes, already whole blocks, so PKCS#7 adds a full block and the
        // result is 80 bytes. Stopping here on a mismatch also keeps first() below within the
        // buffer.
        ASSERT_EQ(sealed->count(), plain.count() + Crypto::blockSize);
        // In CBC a block depends only on itself and those before it, so the extra padding block
        // leaves the first 64 bytes equal to the published ones.
        EXPECT_EQ(Crypto::hexString(Crypto::ByteView(*sealed).first(plain.count())), c.cipher);
        EXPECT_EQ(Crypto::decrypt(*sealed, hex(c.key), iv, c.algorithm).value(), plain);
    }
}

TEST(CryptoAES, RawValuesSelectTheCipherAndPaddingRoundTrips) {
    const Data iv = Crypto::randomBytes(16);
    for (int algorithm : {0, 1, 2}) {
        const Data key = Crypto::randomBytes(Crypto::keySize(*Crypto::algorithmFromRawValue(algorithm)));
        // Sizes sit on and around the block boundary, where the padding length changes.
        for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 1000u}) {
            const Data plain = Crypto::randomBytes(size);
            auto sealed = Crypto::encrypt(plain, key, iv, algorithm, 0);
            ASSERT_TRUE(sealed);
            // Padding adds 1 to 16 bytes: 15 gives 16, 16 gives 32 and 1000 gives 1008. Empty data
            // still gives one block.
            EXPECT_EQ(sealed->count(), (size / 16 + 1) * 16) << size;
            EXPECT_EQ(Crypto::decrypt(*sealed, key, iv, algorithm, 0).value(), plain) << algorithm << " " << size;
            // The enum argument picks the typed overload with its default options. With key and IV
            // fixed, CBC is deterministic, so both overloads must give identical bytes.
            EXPECT_EQ(*sealed, Crypto::encrypt(plain, key, iv, static_cast<Crypto::Algorithm>(algorithm)).value());
        }
    }
}

TEST(CryptoAES, RejectsBadInputsWithTheirKind) {
    using Kind = Crypto::CryptoError::Kind;
    const Data key32 = repeated(1, 32), iv = repeated(2, 16);
    const Data sealed = Crypto::encrypt(text("secret state"), key32, iv, 2, 0).value();
    // The 12-byte text seals to one 16-byte block, so cutting one byte leaves 15.
    auto truncated = sealed.subdata(0, sealed.count() - 1);
    struct Case { const char* name; Crypto::Result<Data> result; Kind kind; };
    // Each row spoils one input and keeps the rest valid. The 16-byte key would suit AES-128, but
    // algorithm 2 needs 32 bytes.
    const std::vector<Case> cases = {
        {"short key", Crypto::encrypt(text("x"), repeated(1, 31), iv, 2, 0), Kind::invalidKeySize},
        {"key of another size", Crypto::decrypt(sealed, repeated(1, 16), iv, 2, 0), Kind::invalidKeySize},
        {"short iv", Crypto::encrypt(text("x"), key32, repeated(2, 8), 2, 0), Kind::invalidIVSize},
        {"unknown algorithm", Crypto::encrypt(text("x"), key32, iv, 3, 0), Kind::unsupportedAlgorithm},
        {"unknown options", Crypto::encrypt(text("x"), key32, iv, 2, 1), Kind::unsupportedAlgorithm},
        {"not whole blocks", Crypto::decrypt(truncated, key32, iv, 2, 0), Kind::decryptionFailed},
        {"empty cipher text", Crypto::decrypt({}, key32, iv, 2, 0), Kind::decryptionFailed},
    };
    for (const auto& c : cases) {
        // Must stop the test on a success, because error() may only be read from a result that
        // holds one.
        ASSERT_FALSE(c.result) << c.name;
        EXPECT_EQ(kindOf(c.result.error()), c.kind) << c.name;
    }
    // A wrong key never gives the plain text back.
    auto wrong = Crypto::decrypt(sealed, repeated(9, 32), iv, 2, 0);
    // Wrongly decrypted bytes can end in valid padding by chance, for example a last byte of 0x01,
    // so a success with other bytes is accepted too.
    EXPECT_TRUE(!wrong || *wrong != text("secret state"));
}

TEST(CryptoRSA, EncryptsForThePrivateKeyHolderInEveryKeyForm) {
    const auto& pair = keyPair2048();
    const Data message = text("aes key bytes!!!");
    // Makes sure the loop below really covers two different PEM forms.
    ASSERT_NE(pair.publicPKCS1PEM.find("BEGIN RSA PUBLIC KEY"), std::string::npos);
    for (const auto& publicKey : {pair.publicPEM, pair.publicPKCS1PEM, pair.publicBase64DER}) {
        auto sealed = Crypto::rsaEncrypt(message, publicKey);
        ASSERT_TRUE(sealed) << sealed.error().localizedDescription();
        // An RSA cipher text is as long as the modulus, 2048 / 8 = 256 bytes, whatever the message
        // length.
        EXPECT_EQ(sealed->count(), 256u);
        EXPECT_EQ(pair.decrypt(*sealed), message);
    }
    // PKCS #1 v1.5 is randomised: the same message seals differently each time.
    EXPECT_NE(Crypto::rsaEncrypt(message, pair.publicPEM).value(), Crypto::rsaEncrypt(message, pair.publicPEM).value());
}

TEST(CryptoRSA, RejectsBadKeysAndOversizedData) {
    using Kind = Crypto::CryptoError::Kind;
    const auto& pair = keyPair2048();
    struct Case { const char* name; Crypto::Result<Data> result; Kind kind; };
    // The cut PEM keeps its opening line but loses its closing one. 246 bytes is one more than the
    // key can carry.
    const std::vector<Case> cases = {
        {"empty key", Crypto::rsaEncrypt(text("x"), ""), Kind::invalidPublicKey},
        {"garbage", Crypto::rsaEncrypt(text("x"), "not a key at all"), Kind::invalidPublicKey},
        {"base64 of other bytes", Crypto::rsaEncrypt(text("x"), "aGVsbG8gd29ybGQ="), Kind::invalidPublicKey},
        {"cut PEM", Crypto::rsaEncrypt(text("x"), pair.publicPEM.substr(0, 100)), Kind::invalidPublicKey},
        {"246 bytes", Crypto::rsaEncrypt(repeated(7, 246), pair.publicPEM), Kind::dataTooLong},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.result) << c.name;
        EXPECT_EQ(kindOf(c.result.error()), c.kind) << c.name;
    }
    // The largest message that fits: 256 - 11 = 245 bytes.
    EXPECT_TRUE(Crypto::rsaEncrypt(repeated(7, 245), pair.publicPEM));
}

TEST(CryptoHybrid, SealsWithAFreshKeyThatThePrivateKeyOpens) {
    const auto& pair = keyPair2048();
    const Data payload = text("{\"diagnostics\":\"zlib-compressed bytes would go here\"}");
    auto first = Crypto::hybridEncrypt(payload, pair.publicPEM);
    auto second = Crypto::hybridEncrypt(payload, pair.publicPEM);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->iv.count(), 16u);
    EXPECT_NE(first->iv, second->iv);
    EXPECT_NE(first->encryptedData, second->encryptedData);
    // Undoes the sealing in reverse order: the private key gives back the AES key, which with the
    // stored IV opens the data.
    const Data aesKey = pair.decrypt(first->encryptedKey);
    ASSERT_EQ(aesKey.count(), 16u);
    EXPECT_EQ(Crypto::decrypt(first->encryptedData, aesKey, first->iv, Crypto::Algorithm::aes128).value(), payload);
    // A bad public key must fail the whole call, with no partly filled HybridCiphertext.
    EXPECT_FALSE(Crypto::hybridEncrypt(payload, "no key"));
}
