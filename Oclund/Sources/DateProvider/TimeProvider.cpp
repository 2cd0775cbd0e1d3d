/*
 * Answers each time or calendar query by calling a stored function again, with both functions
 * checked once at construction.
 */
#include "Oclund/Sources/DateProvider/TimeProvider.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <utility>

namespace Oclund {

TimeProvider::TimeProvider(std::function<Foundation::Date()> time, std::function<Foundation::Calendar()> calendar)
    : time_(std::make_shared<const std::function<Foundation::Date()>>(std::move(time))),
      calendar_(std::make_shared<const std::function<Foundation::Calendar()>>(std::move(calendar))) {
    // Rejects an empty function here, where it is supplied; otherwise the first time() or
    // calendar() call would throw.
    if (!*time_ || !*calendar_) Runtime::fatalError("TimeProvider needs a time and a calendar function");
}

const TimeProvider& TimeProvider::live() {
    // Created once on first use and never deleted, so the reference stays valid even during static
    // destruction.
    static const auto* provider = new TimeProvider([] { return Foundation::Date::now(); },
                                                   [] { return Foundation::Calendar::current(); });
    return *provider;
}

TimeProvider TimeProvider::make(std::function<Foundation::Date()> time, std::function<Foundation::Calendar()> calendar) {
    return TimeProvider(std::move(time), std::move(calendar));
}

Foundation::Date TimeProvider::time() const { return (*time_)(); }

Foundation::Calendar TimeProvider::calendar() const { return (*calendar_)(); }

} // namespace Oclund
