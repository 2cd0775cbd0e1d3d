// HMAC-SHA512 and AES-256-CBC through the Crypto layer against the same work
// done with OpenSSL directly, on 1 KB and 1 MB inputs.
#include "Platform/Crypto/Crypto.hpp"

#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <vector>

namespace {

std::vector<std::uint8_t> input(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}

const std::vector<std::uint8_t> key32 = input(32);
const std::vector<std::uint8_t> iv16 = input(16);

void HMACSHA512_Crypto(benchmark::State& state) {
    const auto data = input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Crypto::hmacSHA512(data, key32));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void HMACSHA512_OpenSSL(benchmark::State& state) {
    const auto data = input(static_cast<std::size_t>(state.range(0)));
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    char digest[] = "SHA512";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    std::vector<std::uint8_t> out(64);
    for (auto _ : state) {
        EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
        std::size_t length = 0;
        EVP_MAC_init(ctx, key32.data(), key32.size(), params);
        EVP_MAC_update(ctx, data.data(), data.size());
        EVP_MAC_final(ctx, out.data(), &length, out.size());
        EVP_MAC_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_MAC_free(mac);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The one-shot legacy call, for reference: it looks the algorithm up on every call.
void HMACSHA512_OpenSSLOneShot(benchmark::State& state) {
    const auto data = input(static_cast<std::size_t>(state.range(0)));
    std::vector<std::uint8_t> out(64);
    for (auto _ : state) {
        unsigned int length = 0;
        HMAC(EVP_sha512(), key32.data(), static_cast<int>(key32.size()), data.data(), data.size(), out.data(), &length);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void AES256Encrypt_Crypto(benchmark::State& state) {
    const auto data = input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Crypto::encrypt(data, key32, iv16, Crypto::Algorithm::aes256));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void AES256Encrypt_OpenSSL(benchmark::State& state) {
    const auto data = input(static_cast<std::size_t>(state.range(0)));
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    for (auto _ : state) {
        std::vector<std::uint8_t> out(data.size() + 16);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int written = 0, final = 0;
        EVP_EncryptInit_ex2(ctx, cipher, key32.data(), iv16.data(), nullptr);
        EVP_EncryptUpdate(ctx, out.data(), &written, data.data(), static_cast<int>(data.size()));
        EVP_EncryptFinal_ex(ctx, out.data() + written, &final);
        EVP_CIPHER_CTX_free(ctx);
        out.resize(static_cast<std::size_t>(written + final));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void AES256Decrypt_Crypto(benchmark::State& state) {
    const auto sealed = Crypto::encrypt(input(static_cast<std::size_t>(state.range(0))), key32, iv16, Crypto::Algorithm::aes256).value();
    for (auto _ : state) benchmark::DoNotOptimize(Crypto::decrypt(sealed, key32, iv16, Crypto::Algorithm::aes256));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void AES256Decrypt_OpenSSL(benchmark::State& state) {
    const auto sealed = Crypto::encrypt(input(static_cast<std::size_t>(state.range(0))), key32, iv16, Crypto::Algorithm::aes256).value();
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    for (auto _ : state) {
        std::vector<std::uint8_t> out(sealed.count() + 16);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int written = 0, final = 0;
        EVP_DecryptInit_ex2(ctx, cipher, key32.data(), iv16.data(), nullptr);
        EVP_DecryptUpdate(ctx, out.data(), &written, sealed.data(), static_cast<int>(sealed.count()));
        EVP_DecryptFinal_ex(ctx, out.data() + written, &final);
        EVP_CIPHER_CTX_free(ctx);
        out.resize(static_cast<std::size_t>(written + final));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(HMACSHA512_Crypto)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(HMACSHA512_OpenSSL)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(HMACSHA512_OpenSSLOneShot)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(AES256Encrypt_Crypto)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(AES256Encrypt_OpenSSL)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(AES256Decrypt_Crypto)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(AES256Decrypt_OpenSSL)->Arg(1 << 10)->Arg(1 << 20);

// Defined here: the test tools linked into every benchmark bring a main() of their own.
BENCHMARK_MAIN();
