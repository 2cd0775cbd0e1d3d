#pragma once

#include <cstdint>
#include <string>

namespace Components {

// The Roman numeral of `number`: "MCMXCIV" for 1994. Zero and negative numbers
// give ""; large numbers repeat "M" as often as needed.
std::string romanNumeral(std::int64_t number);

} // namespace Components
