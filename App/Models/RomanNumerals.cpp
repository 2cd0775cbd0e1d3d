/*
 * Turns a positive integer into a Roman numeral by working greedily through a table of symbols and
 * values, appending each symbol as often as it fits and carrying the remainder on.
 */
#include "App/Models/RomanNumerals.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace Components {

std::string romanNumeral(std::int64_t number) {
    // Values must stay in descending order, with the subtractive pairs as entries of their own:
    // without "CM", 900 would come out as "DCCCC".
    static constexpr std::array<std::pair<std::string_view, std::int64_t>, 13> table{{{"M", 1000},
                                                                                    {"CM", 900},
                                                                                    {"D", 500},
                                                                                    {"CD", 400},
                                                                                    {"C", 100},
                                                                                    {"XC", 90},
                                                                                    {"L", 50},
                                                                                    {"XL", 40},
                                                                                    {"X", 10},
                                                                                    {"IX", 9},
                                                                                    {"V", 5},
                                                                                    {"IV", 4},
                                                                                    {"I", 1}}};
    std::string numeral;
    if (number <= 0) return numeral;
    for (const auto& [symbol, value] : table) {
        // For 1994, "M" fits once and leaves 994, "CM" leaves 94, "XC" leaves 4 and "IV" leaves 0.
        // Later entries then get a count of 0 and add nothing.
        std::int64_t count = number / value;
        for (std::int64_t i = 0; i < count; ++i) numeral += symbol;
        number -= count * value;
    }
    return numeral;
}

} // namespace Components
