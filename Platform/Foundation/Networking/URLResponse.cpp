/*
 * Reads typed facts out of a response's header fields on demand. Each getter looks its field up
 * again and parses the text, so nothing is cached, and a missing or unusable value comes back as
 * nullopt or -1 rather than as an error.
 */
#include "Platform/Foundation/Networking/URLResponse.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace Foundation {
namespace {

// Returns a view into the caller's text, which must outlive it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string lowercased(std::string_view text) {
    std::string out(text);
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

HTTPURLResponse::HTTPURLResponse(URL url, int statusCode, HTTPHeaderFields headerFields)
    : url_(std::move(url)), statusCode_(statusCode), headerFields_(std::move(headerFields)) {}

std::optional<std::string> HTTPURLResponse::mimeType() const {
    auto type = value("Content-Type");
    if (!type) return std::nullopt;
    // Without a ';' find gives npos, and substr then takes the whole value.
    auto media = trim(std::string_view(*type).substr(0, type->find(';')));
    if (media.empty()) return std::nullopt;
    return lowercased(media);
}

std::optional<std::string> HTTPURLResponse::textEncodingName() const {
    auto type = value("Content-Type");
    if (!type) return std::nullopt;
    std::string_view rest(*type);
    // Each round drops everything through the next ';', so the media type is skipped first. For
    // `text/html; charset="UTF-8"` the parameter is `charset="UTF-8"` and the result is `utf-8`.
    for (auto semicolon = rest.find(';'); semicolon != std::string_view::npos; semicolon = rest.find(';')) {
        rest.remove_prefix(semicolon + 1);
        auto parameter = trim(rest.substr(0, rest.find(';')));
        auto equals = parameter.find('=');
        if (equals == std::string_view::npos || !caseInsensitiveEqual(trim(parameter.substr(0, equals)), "charset"))
            continue;
        auto name = trim(parameter.substr(equals + 1));
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        if (!name.empty()) return lowercased(name);
    }
    return std::nullopt;
}

std::int64_t HTTPURLResponse::expectedContentLength() const {
    auto length = value("Content-Length");
    if (!length) return -1;
    auto text = trim(*length);
    std::int64_t result = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    // The whole text must be a number: "12abc" stops early, an overflowing value sets an error,
    // and both give -1.
    if (error != std::errc() || end != text.data() + text.size() || result < 0) return -1;
    return result;
}

} // namespace Foundation
