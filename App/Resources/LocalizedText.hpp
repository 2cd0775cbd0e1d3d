#pragma once

#include <concepts>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// How the text catalogue's entries read the table "Localizable" of the app's
// resource bundle. A key the table lacks reads as the key itself.
namespace LocalizedText {

// The stored text of a static entry, made by `initialiser` the first time
// (once per process, whichever thread comes first); every call returns a copy.
std::string lazyStringConstant(std::once_flag& flag, std::string& storage, const std::function<std::string()>& initialiser);

// The table's text of `key` for the current locale, with "%%" read as "%".
std::string staticText(std::string_view key);
// The table's text of `key` with "%@" (or "%1@", "%2@") filled literally by
// the arguments in order.
std::string formatted(std::string_view key, const std::vector<std::string>& arguments);

// The textual description of an argument: a text unchanged, a number in decimal.
template <class T>
std::string describe(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(value);
    } else {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}

} // namespace LocalizedText
