#include "Mornel/Sources/Extensions/Timing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// A clock that moves only when a test moves it.
struct SteppedClock {
    using rep = std::int64_t;
    using period = std::milli;
    using duration = std::chrono::duration<rep, period>;
    using time_point = std::chrono::time_point<SteppedClock>;

    static inline time_point current{};
    static time_point now() { return current; }
    static void advance(duration by) { current += by; }
};

} // namespace

TEST(Timing, MeasuresTheBlockAndHandsBackItsValue) {
    SteppedClock::current = SteppedClock::time_point(std::chrono::hours(5));
    int runs = 0;
    const double seconds = Mornel::timing<SteppedClock>([&] {
        ++runs;
        SteppedClock::advance(std::chrono::milliseconds(1500));
    });
    EXPECT_EQ(runs, 1);
    EXPECT_DOUBLE_EQ(seconds, 1.5);

    const auto [took, value] = Mornel::timing<SteppedClock>([] {
        SteppedClock::advance(std::chrono::milliseconds(250));
        return std::string("done");
    });
    EXPECT_EQ(value, "done");
    EXPECT_DOUBLE_EQ(took, 0.25);

    // A block that takes no time on the clock takes none.
    EXPECT_DOUBLE_EQ(Mornel::timing<SteppedClock>([] {}), 0.0);
    // The default clock is one that never goes back.
    EXPECT_GE(Mornel::timing([] {}), 0.0);
}

TEST(Timing, AnErrorOfTheBlockPassesThrough) {
    EXPECT_THROW(Mornel::timing([] { throw std::runtime_error("failed"); }), std::runtime_error);
    EXPECT_THROW(Mornel::timing([]() -> int { throw std::logic_error("failed"); }), std::logic_error);
}
