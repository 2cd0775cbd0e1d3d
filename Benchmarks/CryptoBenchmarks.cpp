// HMAC-SHA512 and AES-256-CBC through the Crypto layer against the same work
// done with OpenSSL directly, on 1 KB and 1 MB inputs: each row runs both in
// turns in one loop and reports their ratio (the calling thread's CPU time).
#include "Benchmarks/Support/Alternate.hpp"
#include "Platform/Crypto/Crypto.hpp"

#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <vector>

namespace {

// Both sides of each row work on the same generated bytes under one fixed key and IV, so only the
// implementations differ. Bench::alternate takes two closures, the OpenSSL pass first and the
// Crypto layer's pass second, and each returns whether its pass succeeded. The decrypt row seals
// its input once beforehand, and both sides then open that same ciphertext. Algorithms fetched
// from OpenSSL are obtained before the loop and released after it, which keeps the lookup out of
// the timing.
std::vector<std::uint8_t> input(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    // The cast keeps the low byte: index 8 gives 255 and index 9 gives 286, stored as 30. As 31 is
    // odd, the pattern repeats only after 256 bytes.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}

// AES-256 needs exactly 32 key bytes and CBC a 16-byte IV; the HMAC row uses the same key.
const std::vector<std::uint8_t> key32 = input(32);
const std::vector<std::uint8_t> iv16 = input(16);

// OpenSSL's side of each row, set up once.
struct OpenSSLHMAC {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    // A writable array, because the OSSL_PARAM constructor takes a non-const char pointer; seven
    // chars hold the name and its terminator.
    char digest[7] = "SHA512";
    std::vector<std::uint8_t> out = std::vector<std::uint8_t>(64);
    ~OpenSSLHMAC() { EVP_MAC_free(mac); }
    bool operator()(const std::vector<std::uint8_t>& data) {
        // Length 0 makes OpenSSL measure the digest name itself. The parameter only points at the
        // name, so the member must outlive the init call.
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
        EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
        std::size_t length = 0;
        const bool ok = EVP_MAC_init(ctx, key32.data(), key32.size(), params) == 1 &&
                        EVP_MAC_update(ctx, data.data(), data.size()) == 1 &&
                        EVP_MAC_final(ctx, out.data(), &length, out.size()) == 1;
        // A failed step short-circuits the chain above, so the context is freed on either outcome.
        EVP_MAC_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
        return ok && length == 64;
    }
};

// One AES-256-CBC pass with OpenSSL, encrypting or decrypting.
bool openSSLCipher(EVP_CIPHER* cipher, bool encrypt, const std::uint8_t* data, std::size_t count) {
    // CBC padding adds 1 to 16 bytes, so 1024 bytes of plaintext become 1040; the spare block
    // leaves room for that.
    std::vector<std::uint8_t> out(count + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0, final = 0;
    bool ok;
    if (encrypt) {
        // The final call writes behind what the update wrote: for 1024 bytes the update gives 1024
        // and the final call the 16 bytes of padding.
        ok = EVP_EncryptInit_ex2(ctx, cipher, key32.data(), iv16.data(), nullptr) == 1 &&
             EVP_EncryptUpdate(ctx, out.data(), &written, data, static_cast<int>(count)) == 1 &&
             EVP_EncryptFinal_ex(ctx, out.data() + written, &final) == 1;
    } else {
        ok = EVP_DecryptInit_ex2(ctx, cipher, key32.data(), iv16.data(), nullptr) == 1 &&
             EVP_DecryptUpdate(ctx, out.data(), &written, data, static_cast<int>(count)) == 1 &&
             EVP_DecryptFinal_ex(ctx, out.data() + written, &final) == 1;
    }
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(written + final));
    benchmark::DoNotOptimize(out.data());
    return ok;
}

void HMACSHA512VsOpenSSL(benchmark::State& state) {
    const auto data = input(static_cast<std::size_t>(state.range(0)));
    OpenSSLHMAC openSSL;
    Bench::alternate(
        state, [&] { return openSSL(data); },
        [&] {
            auto mac = Crypto::hmacSHA512(data, key32);
            benchmark::DoNotOptimize(mac);
            return mac.count() == 64;
        },
        {Bench::Clock::threadCPU});
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void AES256EncryptVsOpenSSL(benchmark::State& state) {
    const auto data = input(static_cast<std::size_t>(state.range(0)));
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    Bench::alternate(
        state, [&] { return openSSLCipher(cipher, true, data.data(), data.size()); },
        [&] {
            auto sealed = Crypto::encrypt(data, key32, iv16, Crypto::Algorithm::aes256);
            benchmark::DoNotOptimize(sealed);
            return sealed.has_value();
        },
        {Bench::Clock::threadCPU});
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void AES256DecryptVsOpenSSL(benchmark::State& state) {
    // Sealed outside the loop, so encryption is not timed in this row.
    const auto sealed = Crypto::encrypt(input(static_cast<std::size_t>(state.range(0))), key32, iv16, Crypto::Algorithm::aes256).value();
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    Bench::alternate(
        state, [&] { return openSSLCipher(cipher, false, sealed.data(), sealed.count()); },
        [&] {
            auto plain = Crypto::decrypt(sealed, key32, iv16, Crypto::Algorithm::aes256);
            benchmark::DoNotOptimize(plain);
            return plain.has_value();
        },
        {Bench::Clock::threadCPU});
    EVP_CIPHER_free(cipher);
    // Throughput counts plaintext bytes, not the padded ciphertext.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(HMACSHA512VsOpenSSL)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(AES256EncryptVsOpenSSL)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(AES256DecryptVsOpenSSL)->Arg(1 << 10)->Arg(1 << 20);
