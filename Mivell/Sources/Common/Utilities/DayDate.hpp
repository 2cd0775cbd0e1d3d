#pragma once

#include "Platform/Foundation/Values/Date.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Mivell {

// A day "yyyy-MM-dd" of the Gregorian calendar, read the same whatever the
// device's locale and calendar are: the start of that day in the device's
// time zone. Any other text gives nothing.
std::optional<Foundation::Date> dayDate(std::string_view text);
// The day of `date` in the device's time zone, as "yyyy-MM-dd".
std::string dayDateText(const Foundation::Date& date);

} // namespace Mivell
