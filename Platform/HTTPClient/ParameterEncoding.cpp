/*
 * Writes request parameters as form text or as JSON. For form text, components flattens nested
 * values into escaped key and value pairs, query joins them, and URLEncoding::encode places the
 * result in the URL or the body. JSONEncoding::encode serializes the whole object into the body.
 * Both take the request by value and return the changed one, so a failure hands back an error and
 * no half-written request.
 */
#include "Platform/HTTPClient/ParameterEncoding.hpp"

#include "Platform/HTTPClient/ClientError.hpp"


namespace HTTPClient {
namespace {

std::string escape(std::string_view text) { return Foundation::URL::percentEncoded(text, "/?"); }

// Recurses until it reaches a plain value, growing the key unescaped and escaping it once at the
// leaf. With brackets, {"a":{"b":[1,2]}} gives a%5Bb%5D%5B%5D=1 and then the same key with 2. An
// empty object or array adds no pair.
void components(const std::string& key, const Foundation::AnyJSON& value, URLEncoding::ArrayEncoding arrays,
                URLEncoding::BoolEncoding bools, std::vector<std::pair<std::string, std::string>>& out) {
    if (const auto* object = value.objectValue()) {
        for (const auto& [sub, inner] : *object) components(key + "[" + sub + "]", inner, arrays, bools, out);
    } else if (const auto* array = value.arrayValue()) {
        for (const auto& inner : *array)
            components(arrays == URLEncoding::ArrayEncoding::brackets ? key + "[]" : key, inner, arrays, bools, out);
    } else if (const auto* flag = value.boolValue()) {
        out.emplace_back(escape(key), bools == URLEncoding::BoolEncoding::numeric ? (*flag ? "1" : "0") : (*flag ? "true" : "false"));
    } else if (const auto* text = value.stringValue()) {
        out.emplace_back(escape(key), escape(*text));
    } else if (value.isNull()) {
        out.emplace_back(escape(key), "");
    } else {
        // A number, written as JSON writes it.
        auto written = Foundation::JSONSerialization::string(value, {.fragmentsAllowed = true});
        // A number that cannot be written becomes an empty value.
        out.emplace_back(escape(key), escape(written.value_or("")));
    }
}

// Compares exactly, as HTTP methods are case-sensitive.
bool encodesInURL(const std::string& method) { return method == "GET" || method == "HEAD" || method == "DELETE"; }

} // namespace

// One shared instance, created on first use; the language makes that initialization thread-safe,
// and const keeps callers from changing it for each other.
std::shared_ptr<const URLEncoding> URLEncoding::defaultEncoding() {
    static const auto encoding = std::make_shared<const URLEncoding>();
    return encoding;
}

std::string URLEncoding::query(const Parameters& parameters) const {
    std::vector<std::pair<std::string, std::string>> parts;
    // In sorted key order.
    for (const auto& [key, value] : parameters) components(key, value, arrayEncoding_, boolEncoding_, parts);
    std::string text;
    // Each pair adds at least "=", so text is empty only before the first one.
    for (const auto& [key, value] : parts) text += (text.empty() ? "" : "&") + key + "=" + value;
    return text;
}

tl::expected<Foundation::URLRequest, Foundation::Error> URLEncoding::encode(Foundation::URLRequest request,
                                                                            const Parameters& parameters) const {
    const bool inURL = destination_ == Destination::queryString ||
                       (destination_ == Destination::methodDependent && encodesInURL(request.httpMethod));
    if (inURL) {
        // Without parameters the URL stays as it is, with no bare "?" added.
        if (parameters.empty()) return request;
        const std::string& text = request.url.absoluteString();
        // The query must go before the fragment: b=2 added to "/p?a=1#top" gives "/p?a=1&b=2#top",
        // and after "/p?" no separator is added.
        const auto fragmentAt = text.find('#');
        const std::string head = text.substr(0, fragmentAt);
        const std::string fragment = fragmentAt == std::string::npos ? "" : text.substr(fragmentAt);
        const bool hasQuery = head.find('?') != std::string::npos;
        auto url = Foundation::URL::string(head + (hasQuery ? (head.back() == '?' ? "" : "&") : "?") + query(parameters) + fragment);
        if (!url)
            return tl::make_unexpected(makeClientError(ClientError::Kind::parameterEncodingFailed, "the query makes no URL"));
        request.url = *url;
        return request;
    }
    // A type the caller set is kept; the body is replaced in either case.
    if (!request.value("Content-Type"))
        request.setValue("application/x-www-form-urlencoded; charset=utf-8", "Content-Type");
    request.httpBody = Foundation::Data::fromString(query(parameters));
    return request;
}

std::shared_ptr<const JSONEncoding> JSONEncoding::defaultEncoding() {
    static const auto encoding = std::make_shared<const JSONEncoding>();
    return encoding;
}

// Uses the body whatever the method is, and empty parameters still produce an empty JSON object.
tl::expected<Foundation::URLRequest, Foundation::Error> JSONEncoding::encode(Foundation::URLRequest request,
                                                                             const Parameters& parameters) const {
    auto body = Foundation::JSONSerialization::data(Foundation::AnyJSON(parameters), {.prettyPrinted = prettyPrinted_});
    if (!body)
        return tl::make_unexpected(makeClientError(ClientError::Kind::parameterEncodingFailed,
                                                   "the parameters are not valid JSON: " + body.error().localizedDescription(),
                                                   body.error()));
    if (!request.value("Content-Type")) request.setValue("application/json", "Content-Type");
    request.httpBody = std::move(*body);
    return request;
}

} // namespace HTTPClient
