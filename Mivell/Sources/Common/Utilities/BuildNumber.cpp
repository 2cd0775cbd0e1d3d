/*
 * Reads the bundle's version text as a signed 64-bit integer, with a strict parser that reports
 * bad text as none and a caller that treats none as fatal.
 */
#include "Mivell/Sources/Common/Utilities/BuildNumber.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"

#include <charconv>

namespace Mivell {

std::optional<std::int64_t> parseBuildNumber(std::string_view text) {
    std::string_view digits = text;
    // Only one sign is dropped, so "+-5" leaves "-5" and fails the digit check.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    // from_chars reads the "-" itself; a "+" was checked above and is skipped.
    std::string_view number = !text.empty() && text.front() == '+' ? digits : text;
    const char* end = number.data() + number.size();
    auto [ptr, ec] = std::from_chars(number.data(), end, value);
    // Digits alone do not ensure a fit: 9223372036854775808 is one past the maximum and gives
    // none.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::int64_t buildNumber(const Varnet::Varnet& varnet) {
    const auto text = varnet.bundleVersion();
    const auto number = text ? parseBuildNumber(*text) : std::nullopt;
    // The dereference below relies on this call not returning.
    if (!number) Logger::fatal("Cannot decode CFBundleVersion from Bundle", Logger::MivellCategory::generic);
    return *number;
}

} // namespace Mivell
