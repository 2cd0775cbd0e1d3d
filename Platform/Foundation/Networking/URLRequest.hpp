#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Foundation {

// HTTP header fields: names compared without regard to case, kept in the
// order they were first set, with the name as first written.
class HTTPHeaderFields {
public:
    using Field = std::pair<std::string, std::string>;

    // The value of a field, if present.
    std::optional<std::string> value(std::string_view name) const;
    // Replaces the field's value; an empty optional removes it.
    void setValue(std::optional<std::string> value, std::string_view name);
    // Appends to the field: "old,new" when present, else sets it.
    void addValue(std::string value, std::string_view name);

    const std::vector<Field>& fields() const { return fields_; }
    bool isEmpty() const { return fields_.empty(); }

    friend bool operator==(const HTTPHeaderFields&, const HTTPHeaderFields&) = default;

private:
    std::vector<Field> fields_;
};

bool caseInsensitiveEqual(std::string_view a, std::string_view b);

// How a request may use cached answers. This process keeps no response cache
// of its own, so every policy loads from the network except
// returnCacheDataDontLoad, which fails for want of a cached answer.
enum class URLRequestCachePolicy : int {
    useProtocolCachePolicy = 0,
    reloadIgnoringLocalCacheData = 1,
    returnCacheDataElseLoad = 2,
    returnCacheDataDontLoad = 3,
    reloadIgnoringLocalAndRemoteCacheData = 4,
    reloadRevalidatingCacheData = 5,
};

// A request for a URL: method, header fields, optional body, the idle timeout
// in seconds and the cache policy.
struct URLRequest {
    explicit URLRequest(URL url, URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::useProtocolCachePolicy,
                        double timeoutInterval = 60.0)
        : url(std::move(url)), cachePolicy(cachePolicy), timeoutInterval(timeoutInterval) {}

    URL url;
    URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::useProtocolCachePolicy;
    // Seconds without any progress after which the request fails as timed out.
    double timeoutInterval = 60.0;
    std::string httpMethod = "GET";
    HTTPHeaderFields allHTTPHeaderFields;
    std::optional<Data> httpBody;

    std::optional<std::string> value(std::string_view field) const { return allHTTPHeaderFields.value(field); }
    void setValue(std::optional<std::string> value, std::string_view field) {
        allHTTPHeaderFields.setValue(std::move(value), field);
    }
    void addValue(std::string value, std::string_view field) { allHTTPHeaderFields.addValue(std::move(value), field); }

    friend bool operator==(const URLRequest&, const URLRequest&) = default;
};

} // namespace Foundation
