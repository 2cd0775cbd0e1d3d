/*
 * Copies the format in one pass, replacing placeholders as it meets them. Inserted arguments are
 * not scanned again, so a "%@" inside one stays literal.
 */
#include "Mivell/Sources/Common/Utilities/SafeFormat.hpp"

#include <cctype>

namespace Mivell {

std::string safeFormat(std::string_view format, const std::vector<std::string>& arguments) {
    std::string out;
    out.reserve(format.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        const char c = format[i + 1];
        if (c == '%') {
            out += '%';
            ++i;
        } else if (c == '@') {
            if (next < arguments.size()) out += arguments[next++];
            else out += "%@";
            ++i;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // The bound keeps the number from overflowing: "%12345@" stops at 1234, finds "5"
            // instead of "@" and stays as written.
            std::size_t j = i + 1;
            std::size_t number = 0;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) && number < 1000)
                number = number * 10 + static_cast<std::size_t>(format[j++] - '0');
            if (j < format.size() && format[j] == '$') ++j;  // "%1$@" as well as "%1@"
            if (j < format.size() && format[j] == '@' && number >= 1 && number <= arguments.size()) {
                // Leaves the running index alone: "%@ %1@" with "a" gives "a a".
                out += arguments[number - 1];
                i = j;
            } else {
                // Only the "%" is written; the next passes copy the digits.
                out += '%';
            }
        } else {
            out += '%';
        }
    }
    return out;
}

} // namespace Mivell
