/*
 * Decides whether a request was signed with the shared key, close enough in time and not seen
 * before, and also makes random hex strings and UUIDs. The check runs from cheap to costly: header
 * presence and shape, then the clock, then an HMAC over the text that signedText rebuilds, and
 * last the request id. The first broken rule is returned as a SignatureProblem, and nullopt means
 * accepted. The remembered ids are the state that changes between calls; they sit in two
 * containers that must be updated together under one mutex.
 */
#include "Tools/LocalServices/ServicesImpl.hpp"

#include "Platform/Crypto/Crypto.hpp"

#include <cctype>
#include <chrono>
#include <cstdlib>

namespace LocalServices {
namespace {

bool isDecimal(const std::string& text) {
    // A lone "0" passes but "007" does not, so each number has one spelling. The largest int64
    // value has 19 digits; strtoll in check caps the 19-digit values above it.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool isLowercaseHex(const std::string& text) {
    // Empty text passes, so check tests the length as well.
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
    return true;
}

// Compares without stopping at the first difference.
bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

SignatureProblem problem(int code, std::string detail) {
    // A code outside this table makes at() throw std::out_of_range, so a new code needs its
    // message here first.
    static const std::map<int, std::string> messages = {
        {601, "Kestrin repeated timestamp"},   {602, "Kestrin Timestamp too skewed"},
        {603, "Kestrin signature mismatch"},   {604, "Kestrin malformed request ID"},
        {605, "Kestrin invalid protocol exception"}, {606, "Kestrin malformed request"},
    };
    return {code, messages.at(code), std::move(detail)};
}

} // namespace

bool isUppercaseUUID(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) {
            return false;
        }
    }
    return true;
}

std::string randomHex(std::size_t count) {
    auto bytes = Crypto::randomBytes(count);
    return Crypto::hexString(std::span(bytes.data(), bytes.count()));
}

std::string newUUID() {
    auto bytes = Crypto::randomBytes(16);
    std::vector<std::uint8_t> raw(bytes.data(), bytes.data() + bytes.count());
    // A version 4 UUID has 4 in the high half of byte 6 and binary 10 in the top bits of byte 8:
    // 0xff becomes 0x4f here and 0xbf on the next line.
    raw[6] = static_cast<std::uint8_t>((raw[6] & 0x0f) | 0x40);
    raw[8] = static_cast<std::uint8_t>((raw[8] & 0x3f) | 0x80);
    const std::string hex = Crypto::hexString(raw, true);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

// A maxSkew of zero or less turns off the time window, and ids are then kept until forgetSeen. The
// clock is called outside the lock too, so it must allow calls from several threads.
SignatureCheck::SignatureCheck(std::string key, std::chrono::milliseconds maxSkew, std::function<std::int64_t()> now)
    : key_(std::move(key)), maxSkew_(maxSkew), now_(std::move(now)) {}

// Joins the four parts with colons, the body in hex: "ab" becomes 6162, and an empty body leaves
// two colons side by side. The scheme is rewritten wherever it occurs, even inside a query, so the
// signer must do the same.
std::string SignatureCheck::signedText(const std::string& url, const std::string& body, const std::string& timestamp,
                                       const std::string& requestID) {
    std::string address = url;
    static const std::string secure = "https://";
    for (auto at = address.find(secure); at != std::string::npos; at = address.find(secure, at))
        address.replace(at, secure.size(), "http://");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
    return address + ":" + Crypto::hexString(std::span(bytes, body.size())) + ":" + timestamp + ":" + requestID;
}

std::optional<SignatureProblem> SignatureCheck::check(const Request& request, int port) {
    const std::string timestamp = request.header("Kestrin-Timestamp");
    const std::string signature = request.header("Kestrin-Signature");
    const std::string requestID = request.header("Kestrin-Request-Id");
    const std::string protocol = request.header("Kestrin-Protocol");
    for (const auto& [name, value] : {std::pair{"Kestrin-Timestamp", timestamp}, {"Kestrin-Signature", signature},
                                      {"Kestrin-Request-Id", requestID}, {"Kestrin-Protocol", protocol}})
        if (value.empty()) return problem(606, std::string("missing ") + name);
    Crypto::HashAlgorithm algorithm;
    if (protocol == "Sha512") algorithm = Crypto::HashAlgorithm::sha512;
    else if (protocol == "Sha256") algorithm = Crypto::HashAlgorithm::sha256;
    else return problem(605, "unknown protocol " + protocol);
    if (!isUppercaseUUID(requestID)) return problem(604, "the request id is not an upper-case UUID");
    if (!isDecimal(timestamp)) return problem(606, "the timestamp is not a number of milliseconds");
    if (signature.size() != 2 * Crypto::digestLength(algorithm) || !isLowercaseHex(signature))
        return problem(606, "the signature is not " + std::to_string(2 * Crypto::digestLength(algorithm)) +
                                " lower-case hexadecimal digits");
    const std::int64_t signedAt = std::strtoll(timestamp.c_str(), nullptr, 10);
    // The window is inclusive and works both ways: with 300000 ms, a difference of 300000 passes
    // and 300001 is refused, whether the timestamp is behind or ahead.
    if (maxSkew_.count() > 0 && std::llabs(now_() - signedAt) > maxSkew_.count())
        return problem(602, "the timestamp is too far from the service's clock");

    // The URL the client signed: the address it reached, with "http://".
    std::string host = request.header("Host");
    if (host.empty()) host = "127.0.0.1:" + std::to_string(port);
    std::string url = "https://" + host + request.path;
    if (!request.query.empty()) url += "?" + request.query;
    const std::string text = signedText(url, request.body, timestamp, requestID);
    const auto mac = Crypto::hmac(Crypto::bytesOf(text), Crypto::bytesOf(key_), algorithm);
    if (!sameText(Crypto::hexString(std::span(mac.data(), mac.count())), signature))
        return problem(603, "the signature does not match the request");

    std::lock_guard lock(mutex_);
    // Recorded only once the signature matches, so a refused request does not use up its id. Test
    // and insertion are one step under the lock, so of two simultaneous copies just one is
    // accepted.
    if (!seen_.insert(requestID).second) return problem(601, "the request id was used before");
    seenByTime_.emplace(signedAt, requestID);
    if (maxSkew_.count() > 0) {
        // Ids signed before the horizon can be dropped because the window above already refuses
        // their timestamps. The map is ordered by signed time, so the loop can stop at the first
        // entry that is recent enough.
        const std::int64_t horizon = now_() - maxSkew_.count();
        while (!seenByTime_.empty() && seenByTime_.begin()->first < horizon) {
            seen_.erase(seenByTime_.begin()->second);
            seenByTime_.erase(seenByTime_.begin());
        }
    }
    return std::nullopt;
}

void SignatureCheck::forgetSeen() {
    std::lock_guard lock(mutex_);
    seen_.clear();
    seenByTime_.clear();
}

} // namespace LocalServices
