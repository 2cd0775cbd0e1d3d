/*
 * Derives two short device descriptors, the hardware model and the language, as plain text. Both
 * conversions work on a passed-in view, separate from the system call.
 */
#include "Tavlo/Sources/Core/Helpers/Descriptors.hpp"

#include <sys/utsname.h>

#include <cstring>

namespace Tavlo {

std::string platformFromMachineField(std::string_view field) {
    std::string text;
    for (char byte : field)
        if (byte != '\0') text.push_back(byte);
    return text;
}

std::string platformForTavlo() {
    struct utsname name;
    std::memset(&name, 0, sizeof name);
    // A failed call gives an empty text rather than an error.
    if (uname(&name) != 0) return {};
    // Passes the whole fixed-size buffer, whose zero padding the helper drops.
    return platformFromMachineField(std::string_view(name.machine, sizeof name.machine));
}

std::optional<std::string> languageIdentifier(std::string_view localeIdentifier) {
    std::size_t start = 0;
    // "_en_US" has an empty piece at 0, so the search moves to 1 and returns "en"; "" or "_" gives
    // nothing.
    while (start <= localeIdentifier.size()) {
        auto end = localeIdentifier.find('_', start);
        if (end == std::string_view::npos) end = localeIdentifier.size();
        if (end > start) return std::string(localeIdentifier.substr(start, end - start));
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace Tavlo
