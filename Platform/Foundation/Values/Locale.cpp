/*
 * Keeps a locale as a plain identifier string and builds a short-lived ICU locale from it only
 * when the language or region is asked for.
 */
#include "Platform/Foundation/Values/Locale.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <unicode/locid.h>

#include <cstdlib>

namespace Foundation {

Locale::Locale(std::string_view identifier) : identifier_(identifier) {
    for (char& c : identifier_)
        if (c == '-') c = '_';
}

Locale Locale::current() {
    std::string text = Runtime::Settings::environment().locale.value_or("");
    // Cut before the comparison below, so that "C.UTF-8" becomes "C" and gives the POSIX locale,
    // while "fr_FR.UTF-8@euro" becomes "fr_FR".
    text = text.substr(0, text.find_first_of(".@"));
    if (text.empty() || text == "C" || text == "POSIX") return posix();
    return Locale(text);
}

Locale Locale::posix() { return Locale("en_US_POSIX"); }

std::optional<std::string> Locale::languageCode() const {
    icu::Locale locale(identifier_.c_str());
    std::string language = locale.getLanguage();
    // ICU reports a missing part as an empty string, not as a failure.
    if (language.empty()) return std::nullopt;
    return language;
}

std::optional<std::string> Locale::regionCode() const {
    icu::Locale locale(identifier_.c_str());
    std::string region = locale.getCountry();
    if (region.empty()) return std::nullopt;
    return region;
}

} // namespace Foundation
