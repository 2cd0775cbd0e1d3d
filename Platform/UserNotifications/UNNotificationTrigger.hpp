#pragma once

#include "Platform/Foundation/Values/Calendar.hpp"
#include "Platform/Foundation/Values/Date.hpp"

#include <memory>
#include <optional>

namespace UserNotifications {

// When a notification is delivered. Triggers are immutable and shared.
class UNNotificationTrigger {
public:
    virtual ~UNNotificationTrigger() = default;
    bool repeats() const { return repeats_; }

protected:
    explicit UNNotificationTrigger(bool repeats) : repeats_(repeats) {}

private:
    bool repeats_;
};

// Fires `timeInterval` seconds after the request was added, and every
// `timeInterval` seconds after that when it repeats. The interval must be
// positive, and at least 60 seconds when it repeats: anything else stops the
// program, as on the platform.
class UNTimeIntervalNotificationTrigger : public UNNotificationTrigger {
public:
    static std::shared_ptr<const UNTimeIntervalNotificationTrigger> trigger(Foundation::TimeInterval timeInterval,
                                                                            bool repeats);

    Foundation::TimeInterval timeInterval() const { return interval_; }
    // The next delivery by the notification clock: for a trigger of a pending
    // request, counted from when it was added; otherwise from now.
    std::optional<Foundation::Date> nextTriggerDate() const;

    // The moment it was added to a centre, when it belongs to a pending request.
    const std::optional<Foundation::Date>& startDate() const { return start_; }
    // A copy counted from `start` (what the centre keeps when a request is added).
    std::shared_ptr<const UNTimeIntervalNotificationTrigger> startingAt(Foundation::Date start) const;

    // The first delivery after `date` (counted from the start, or from `date`
    // when there is none).
    Foundation::Date nextDate(Foundation::Date after) const;

    UNTimeIntervalNotificationTrigger(Foundation::TimeInterval interval, bool repeats,
                                      std::optional<Foundation::Date> start)
        : UNNotificationTrigger(repeats), interval_(interval), start_(start) {}

private:
    Foundation::TimeInterval interval_;
    std::optional<Foundation::Date> start_;
};

// Fires when the local wall-clock time matches the date components (in the
// current calendar and time zone at that moment). Fields larger than the
// largest given one match any value; fields smaller than the smallest given
// one take their first value ({hour: 9} is every day at 09:00:00, {weekday: 2,
// hour: 8, minute: 30} every Monday at 08:30:00).
class UNCalendarNotificationTrigger : public UNNotificationTrigger {
public:
    static std::shared_ptr<const UNCalendarNotificationTrigger> trigger(Foundation::DateComponents dateComponents,
                                                                        bool repeats);

    const Foundation::DateComponents& dateComponents() const { return components_; }
    // The first matching moment after the notification clock's now; none when
    // no moment matches any more (a full date in the past).
    std::optional<Foundation::Date> nextTriggerDate() const;
    // The first matching moment strictly after `date`.
    std::optional<Foundation::Date> nextDate(Foundation::Date after) const;

    UNCalendarNotificationTrigger(Foundation::DateComponents components, bool repeats)
        : UNNotificationTrigger(repeats), components_(std::move(components)) {}

private:
    Foundation::DateComponents components_;
};

// A remote push: the centre never fires it by itself (there is no push service
// here); it exists so that requests of every kind can be described.
class UNPushNotificationTrigger : public UNNotificationTrigger {
public:
    UNPushNotificationTrigger() : UNNotificationTrigger(false) {}
};

// The first moment strictly after `after` at which the local time of
// `calendar` matches `components` (see UNCalendarNotificationTrigger).
std::optional<Foundation::Date> nextDateMatching(const Foundation::DateComponents& components,
                                                 Foundation::Date after, const Foundation::Calendar& calendar);

} // namespace UserNotifications
