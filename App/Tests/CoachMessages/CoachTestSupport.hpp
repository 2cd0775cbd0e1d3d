/*
 * Gives the coach message tests a fixed calendar, a clock they move by hand and three courses to
 * look up. A date from at() goes into a ManualClock, whose provider hands the code under test that
 * clock's current date together with the Paris calendar. Copies of a clock and its providers share
 * one locked State, so a later set() shows in all of them.
 */
#pragma once

// A clock the test moves by hand, in one fixed time zone, and a small course table.
#include "App/State/MessageState.hpp"
#include "Oclund/Sources/DateProvider/TimeProvider.hpp"

#include <memory>
#include <mutex>

namespace CoachTests {

inline Foundation::Calendar parisCalendar() {
    Foundation::Calendar calendar;
    calendar.setTimeZone(*Foundation::TimeZone::identifier("Europe/Paris"));
    return calendar;
}

// 10 March 2026 (day 10) at hour:minute, Paris time; other days by `day`.
inline Foundation::Date at(int hour, int minute = 0, int day = 10) {
    return *parisCalendar().date(
        Foundation::DateComponents{.year = 2026, .month = 3, .day = day, .hour = hour, .minute = minute});
}

class ManualClock {
public:
    explicit ManualClock(Foundation::Date start) : now_(std::make_shared<State>(start)) {}

    void set(Foundation::Date date) {
        std::lock_guard lock(now_->mutex);
        now_->date = date;
    }
    Foundation::Date now() const {
        std::lock_guard lock(now_->mutex);
        return now_->date;
    }
    Oclund::TimeProvider provider() const {
        // Captures the shared state rather than this, so a provider stays usable after its clock
        // is gone.
        auto state = now_;
        return Oclund::TimeProvider::make(
            [state] {
                std::lock_guard lock(state->mutex);
                return state->date;
            },
            [] { return parisCalendar(); });
    }

private:
    struct State {
        explicit State(Foundation::Date d) : date(d) {}
        std::mutex mutex;
        Foundation::Date date;
    };
    std::shared_ptr<State> now_;
};

inline Models::Focus focus(std::string name, std::string initialCoachMessage = "") {
    Models::Focus focus{};
    focus.name = std::move(name);
    focus.initialCoachMessage = std::move(initialCoachMessage);
    return focus;
}

inline Models::Focuses courses() {
    // twin repeats the name and message of calm under another id, so a test can change the id
    // while the course record stays equal.
    return {{Models::ContentID("calm"), focus("Calm Core", "Hello %@, %@ starts now")},
            {Models::ContentID("back"), focus("Strong Back")},
            {Models::ContentID("twin"), focus("Calm Core", "Hello %@, %@ starts now")}};
}

} // namespace CoachTests
