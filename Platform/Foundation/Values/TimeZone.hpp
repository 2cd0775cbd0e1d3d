#pragma once

#include "Platform/Foundation/Values/Date.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// A time zone of the tz database ("Europe/Paris", "UTC") or a fixed offset
// from GMT ("GMT+0130").
class TimeZone {
public:
    // The zone with this tz identifier; nothing for an unknown identifier.
    static std::optional<TimeZone> identifier(std::string_view identifier);
    // A fixed offset east of GMT, within ±18 hours; nothing beyond.
    static std::optional<TimeZone> secondsFromGMT(int seconds);
    // The machine's zone as it is now (the TZ environment, else the system's).
    static TimeZone current();
    // The zone with identifier "UTC".
    static TimeZone utc();

    const std::string& identifier() const;
    // Seconds east of GMT at `date` (daylight saving time included).
    int secondsFromGMT(const Date& date) const;
    int secondsFromGMT() const { return secondsFromGMT(Date::now()); }
    bool isDaylightSavingTime(const Date& date) const;

    // Equal when they have the same identifier.
    friend bool operator==(const TimeZone& a, const TimeZone& b) { return a.identifier() == b.identifier(); }

    struct Impl;
    const Impl& impl() const { return *impl_; }

private:
    explicit TimeZone(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

} // namespace Foundation
