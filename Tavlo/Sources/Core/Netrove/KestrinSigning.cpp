/*
 * Builds the signing headers by joining address, body, time and request id into one text and
 * computing its keyed digest, with the same milliseconds and request id going into both the text
 * and the headers so that a receiver can rebuild the text.
 */
#include "Tavlo/Sources/Core/Netrove/KestrinSigning.hpp"

#include "Platform/Crypto/Crypto.hpp"

#include <cmath>

namespace Tavlo {

std::string kestrinSigningText(const Foundation::URL& url, const std::optional<Foundation::Data>& body,
                               long long milliseconds, const std::string& requestId) {
    std::string address = url.description();
    static constexpr std::string_view secure = "https://";
    for (auto at = address.find(secure); at != std::string::npos; at = address.find(secure, at + 7))
        address.replace(at, secure.size(), "http://");
    // An absent body and an empty one both leave nothing between the two colons.
    std::string hexBody = body ? Crypto::hexString(std::span(body->data(), body->count())) : std::string();
    return address + ":" + hexBody + ":" + std::to_string(milliseconds) + ":" + requestId;
}

std::map<std::string, std::string> kestrinHeaders(const Foundation::URL& url, const std::optional<Foundation::Data>& body,
                                                  const Foundation::Date& signingTime, const std::string& requestId,
                                                  std::string_view secret) {
    double seconds = signingTime.timeIntervalSinceReferenceDate() + Foundation::Date::timeIntervalBetween1970AndReferenceDate;
    // Fractions of a millisecond are dropped, not rounded: 1.2349 seconds gives 1234.
    auto milliseconds = static_cast<long long>(std::trunc(seconds * 1000.0));
    auto text = kestrinSigningText(url, body, milliseconds, requestId);
    auto mac = Crypto::hmacSHA512(Crypto::bytesOf(text), Crypto::bytesOf(secret));
    return {
        {"Kestrin-Protocol", "Sha512"},
        {"Kestrin-Timestamp", std::to_string(milliseconds)},
        {"Kestrin-Request-Id", requestId},
        {"Kestrin-Signature", Crypto::hexString(std::span(mac.data(), mac.count()))},
    };
}

} // namespace Tavlo
