#include "Platform/HTTPClient/ParameterEncoding.hpp"

#include "Platform/HTTPClient/ClientError.hpp"

#include <nlohmann/json.hpp>

namespace HTTPClient {
namespace {

std::string escape(std::string_view text) { return Foundation::URL::percentEncoded(text, "/?"); }

void components(const std::string& key, const nlohmann::json& value, URLEncoding::ArrayEncoding arrays,
                URLEncoding::BoolEncoding bools, std::vector<std::pair<std::string, std::string>>& out) {
    switch (value.type()) {
    case nlohmann::json::value_t::object:
        for (const auto& [sub, inner] : value.items()) components(key + "[" + sub + "]", inner, arrays, bools, out);
        break;
    case nlohmann::json::value_t::array:
        for (const auto& inner : value)
            components(arrays == URLEncoding::ArrayEncoding::brackets ? key + "[]" : key, inner, arrays, bools, out);
        break;
    case nlohmann::json::value_t::boolean:
        out.emplace_back(escape(key), bools == URLEncoding::BoolEncoding::numeric ? (value.get<bool>() ? "1" : "0")
                                                                                  : (value.get<bool>() ? "true" : "false"));
        break;
    case nlohmann::json::value_t::string: out.emplace_back(escape(key), escape(value.get_ref<const std::string&>())); break;
    case nlohmann::json::value_t::null: out.emplace_back(escape(key), ""); break;
    default: out.emplace_back(escape(key), escape(value.dump())); break;
    }
}

bool encodesInURL(const std::string& method) { return method == "GET" || method == "HEAD" || method == "DELETE"; }

} // namespace

std::shared_ptr<const URLEncoding> URLEncoding::defaultEncoding() {
    static const auto encoding = std::make_shared<const URLEncoding>();
    return encoding;
}

std::string URLEncoding::query(const Parameters& parameters) const {
    std::vector<std::pair<std::string, std::string>> parts;
    // nlohmann's objects iterate in sorted key order.
    for (const auto& [key, value] : parameters.items()) components(key, value, arrayEncoding_, boolEncoding_, parts);
    std::string text;
    for (const auto& [key, value] : parts) text += (text.empty() ? "" : "&") + key + "=" + value;
    return text;
}

tl::expected<Foundation::URLRequest, Foundation::Error> URLEncoding::encode(Foundation::URLRequest request,
                                                                            const Parameters& parameters) const {
    if (parameters.is_null()) return request;
    if (!parameters.is_object())
        return tl::make_unexpected(makeClientError(ClientError::Kind::parameterEncodingFailed,
                                                   "URL encoding needs an object of parameters"));
    const bool inURL = destination_ == Destination::queryString ||
                       (destination_ == Destination::methodDependent && encodesInURL(request.httpMethod));
    if (inURL) {
        if (parameters.empty()) return request;
        const std::string& text = request.url.absoluteString();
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
    if (!request.value("Content-Type"))
        request.setValue("application/x-www-form-urlencoded; charset=utf-8", "Content-Type");
    request.httpBody = Foundation::Data::fromString(query(parameters));
    return request;
}

std::shared_ptr<const JSONEncoding> JSONEncoding::defaultEncoding() {
    static const auto encoding = std::make_shared<const JSONEncoding>();
    return encoding;
}

tl::expected<Foundation::URLRequest, Foundation::Error> JSONEncoding::encode(Foundation::URLRequest request,
                                                                             const Parameters& parameters) const {
    if (parameters.is_null()) return request;
    std::string body;
    try {
        body = parameters.dump(prettyPrinted_ ? 2 : -1);
    } catch (const nlohmann::json::exception& error) {
        return tl::make_unexpected(makeClientError(ClientError::Kind::parameterEncodingFailed, error.what()));
    }
    if (!request.value("Content-Type")) request.setValue("application/json", "Content-Type");
    request.httpBody = Foundation::Data::fromString(body);
    return request;
}

} // namespace HTTPClient
