/*
 * Builds the result in one pass from left to right, adding to the output without scanning it
 * again, which is why a placeholder inside an argument stays literal.
 */
#include "Platform/Lingrel/Lingrel.hpp"

#include <cstddef>

namespace Lingrel {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string format(std::string_view text, const std::vector<std::string>& arguments) {
    std::string out;
    out.reserve(text.size());
    // Only "%@" moves this on, so "%2@ %@" with "a" and "b" gives "b a".
    std::size_t next = 0;
    auto argument = [&](std::size_t index) -> const std::string* {
        return index < arguments.size() ? &arguments[index] : nullptr;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i++];
            continue;
        }
        const char c = text[i + 1];
        if (c == '%') {
            out += '%';
            i += 2;
        } else if (c == '@') {
            if (const auto* value = argument(next)) out += *value;
            // Counts a missing argument too.
            ++next;
            i += 2;
        } else if (isDigit(c)) {
            std::size_t j = i + 1;
            // The limit keeps the number below ten million, so it cannot overflow; with digits
            // left over, the '@' test fails.
            std::size_t number = 0;
            while (j < text.size() && isDigit(text[j]) && number < 1000000) number = number * 10 + (text[j++] - '0');
            if (j < text.size() && text[j] == '@' && number >= 1) {
                if (const auto* value = argument(number - 1)) out += *value;
                i = j + 1;
            } else {
                // Copies just the '%'; the digits follow as ordinary text.
                out += text[i++];
            }
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace Lingrel
