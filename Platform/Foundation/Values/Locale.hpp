#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// A locale by its identifier ("en_US", "fr_FR", "en_US_POSIX"), which decides
// how dates and numbers are written for people.
class Locale {
public:
    // The identifier is kept as given, with "-" read as "_".
    explicit Locale(std::string_view identifier);
    static Locale identifier(std::string_view identifier) { return Locale(identifier); }

    // The user's locale from the environment (LC_ALL, else LC_TIME, else
    // LANG), without encoding or modifier; "C", "POSIX" or nothing give
    // "en_US_POSIX".
    static Locale current();
    // The fixed locale for machine-readable texts: "en_US_POSIX".
    static Locale posix();

    const std::string& identifier() const { return identifier_; }
    std::optional<std::string> languageCode() const;
    std::optional<std::string> regionCode() const;

    friend bool operator==(const Locale&, const Locale&) = default;

private:
    std::string identifier_;
};

} // namespace Foundation
