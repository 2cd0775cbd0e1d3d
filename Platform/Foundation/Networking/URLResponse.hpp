#pragma once

#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Foundation/Networking/URLRequest.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// The answer to an HTTP request: the final URL (after redirects), the status
// code and the header fields of the last response.
class HTTPURLResponse {
public:
    HTTPURLResponse(URL url, int statusCode, HTTPHeaderFields headerFields);

    const URL& url() const { return url_; }
    int statusCode() const { return statusCode_; }
    const HTTPHeaderFields& allHeaderFields() const { return headerFields_; }
    std::optional<std::string> value(std::string_view field) const { return headerFields_.value(field); }

    // The media type of "Content-Type", lower case, without parameters.
    std::optional<std::string> mimeType() const;
    // The "charset" parameter of "Content-Type", if any.
    std::optional<std::string> textEncodingName() const;
    // "Content-Length" when given and valid, else -1.
    std::int64_t expectedContentLength() const;

    friend bool operator==(const HTTPURLResponse&, const HTTPURLResponse&) = default;

private:
    URL url_;
    int statusCode_;
    HTTPHeaderFields headerFields_;
};

} // namespace Foundation
