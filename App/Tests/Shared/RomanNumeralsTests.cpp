// Roman numerals of whole numbers.
#include "App/Models/RomanNumerals.hpp"

#include <gtest/gtest.h>

// Runs a table of numbers through Components::romanNumeral and compares the text that comes back.
// The rows cover repeated symbols, the subtractive pairs and mixtures of both: 1994 is M, CM, XC
// and IV joined. Past 3999 the thousands go on repeating M, so 4000 is MMMM, and zero or a
// negative number gives empty text. A failing row prints its number.
TEST(RomanNumerals, NumbersAndTheirNumerals) {
    struct Case {
        std::int64_t number;
        const char* numeral;
    };
    for (auto [number, numeral] : std::initializer_list<Case>{{1994, "MCMXCIV"},
                                                              {1, "I"},
                                                              {2, "II"},
                                                              {3, "III"},
                                                              {4, "IV"},
                                                              {9, "IX"},
                                                              {14, "XIV"},
                                                              {40, "XL"},
                                                              {90, "XC"},
                                                              {400, "CD"},
                                                              {900, "CM"},
                                                              {3999, "MMMCMXCIX"},
                                                              {4000, "MMMM"},
                                                              {0, ""},
                                                              {-3, ""}})
        EXPECT_EQ(Components::romanNumeral(number), numeral) << number;
}
