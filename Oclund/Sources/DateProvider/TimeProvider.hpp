#pragma once

#include "Platform/Foundation/Values/Calendar.hpp"
#include "Platform/Foundation/Values/Date.hpp"

#include <functional>
#include <memory>

namespace Oclund {

// The clock and calendar as an injected value. Copies share their functions;
// a provider is immutable and may be used from any thread.
class TimeProvider {
public:
    // The present moment at each call, and the user's current calendar.
    static const TimeProvider& live();

    // A provider over two functions (a fixed or stepped clock in tests).
    static TimeProvider make(std::function<Foundation::Date()> time, std::function<Foundation::Calendar()> calendar);

    Foundation::Date time() const;
    Foundation::Calendar calendar() const;

private:
    TimeProvider(std::function<Foundation::Date()> time, std::function<Foundation::Calendar()> calendar);

    std::shared_ptr<const std::function<Foundation::Date()>> time_;
    std::shared_ptr<const std::function<Foundation::Calendar()>> calendar_;
};

} // namespace Oclund
