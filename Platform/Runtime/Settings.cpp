#include "Platform/Runtime/Settings.hpp"

#include "Platform/Runtime/Log.hpp"

#include <charconv>
#include <cstdlib>
#include <string>

namespace Runtime::Settings {

void reportWrongValue(std::string_view setting, std::string_view source, std::optional<std::string_view> value,
                      std::string_view allowed, std::string_view used) {
    std::string message(setting);
    message.append(" in ").append(source).append(" is ");
    if (value) message.append("\"").append(*value).append("\"");
    else message.append("not a text");
    message.append(", which is none of ");
    message.append(allowed).append("; ").append(used);
    Log::write(Log::Level::error, "Zave", "Settings", message);
}

bool opensURLsOnDesktop() {
    const char* value = std::getenv("ZAVE_OPEN_URLS");
    if (!value || !*value) return false;
    if (std::string_view(value) == "desktop") return true;
    reportWrongValue("ZAVE_OPEN_URLS", "the environment", value, "desktop or empty",
                     "links and mail stay in the app");
    return false;
}

std::int64_t positiveByteCount(const char* variable, std::int64_t fallback) {
    const char* value = std::getenv(variable);
    if (!value || !*value) return fallback;
    const std::string_view text(value);
    std::int64_t bytes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (error == std::errc() && end == text.data() + text.size() && bytes > 0) return bytes;
    reportWrongValue(variable, "the environment", text, "a positive number of bytes",
                     "the default of " + std::to_string(fallback) + " bytes is kept");
    return fallback;
}

} // namespace Runtime::Settings
