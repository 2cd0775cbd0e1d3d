/*
 * Keeps header fields in a flat list that each lookup walks from the front, comparing names
 * without regard to ASCII case. Setting and adding both reuse the first match, so a name gets one
 * entry that keeps its first spelling and place.
 */
#include "Platform/Foundation/Networking/URLRequest.hpp"

#include <algorithm>

namespace Foundation {

bool caseInsensitiveEqual(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::string> HTTPHeaderFields::value(std::string_view name) const {
    for (const auto& [field, value] : fields_)
        if (caseInsensitiveEqual(field, name)) return value;
    return std::nullopt;
}

void HTTPHeaderFields::setValue(std::optional<std::string> value, std::string_view name) {
    auto it = std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return caseInsensitiveEqual(f.first, name); });
    if (!value) {
        // Removing a field that is absent changes nothing.
        if (it != fields_.end()) fields_.erase(it);
        return;
    }
    if (it != fields_.end()) it->second = std::move(*value);
    else fields_.emplace_back(std::string(name), std::move(*value));
}

void HTTPHeaderFields::addValue(std::string value, std::string_view name) {
    auto it = std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return caseInsensitiveEqual(f.first, name); });
    // Joined without a space: adding "b" to a field holding "a" gives "a,b".
    if (it != fields_.end()) it->second += "," + value;
    else fields_.emplace_back(std::string(name), std::move(value));
}

} // namespace Foundation
