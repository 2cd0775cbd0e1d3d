#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Reading the settings the app takes from its environment. A value that is
// none of those allowed is never passed over in silence: it is logged as an
// error naming the setting, the value and what is used instead.
namespace Runtime::Settings {

// Logs `<setting> in <source> is "<value>", which is none of <allowed>; <used>`
// (no value: `is not a text`).
void reportWrongValue(std::string_view setting, std::string_view source, std::optional<std::string_view> value,
                      std::string_view allowed, std::string_view used);

// ZAVE_OPEN_URLS: "desktop" hands links and mail to the desktop's opener;
// unset or empty keeps them in the app. Another value is reported and read
// as unset.
bool opensURLsOnDesktop();

// A size setting in the environment: a positive whole number of bytes. Unset
// or empty gives `fallback`; another value is reported and gives `fallback`.
std::int64_t positiveByteCount(const char* variable, std::int64_t fallback);

} // namespace Runtime::Settings
