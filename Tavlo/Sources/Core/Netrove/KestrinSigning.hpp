#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Tavlo {

// The four request-signing headers: "Kestrin-Protocol" ("Sha512"),
// "Kestrin-Timestamp" (whole milliseconds since 1970), "Kestrin-Request-Id"
// and "Kestrin-Signature", the lower-case hexadecimal HMAC-SHA512 keyed with
// the secret over "<url with http://>:<hex body>:<milliseconds>:<request id>".
std::map<std::string, std::string> kestrinHeaders(const Foundation::URL& url, const std::optional<Foundation::Data>& body,
                                                  const Foundation::Date& signingTime, const std::string& requestId,
                                                  std::string_view secret);

// The text that the signature covers.
std::string kestrinSigningText(const Foundation::URL& url, const std::optional<Foundation::Data>& body,
                               long long milliseconds, const std::string& requestId);

} // namespace Tavlo
