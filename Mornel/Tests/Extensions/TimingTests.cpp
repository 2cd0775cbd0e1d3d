#include "Mornel/Sources/Extensions/Timing.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

TEST(Timing, MeasuresTheBlockAndHandsBackItsValue) {
    int runs = 0;
    const double seconds = Mornel::timing([&] {
        ++runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    EXPECT_EQ(runs, 1);
    EXPECT_GE(seconds, 0.020);
    EXPECT_LT(seconds, 5.0);

    const auto [took, value] = Mornel::timing([] { return std::string("done"); });
    EXPECT_EQ(value, "done");
    EXPECT_GE(took, 0.0);
}

TEST(Timing, AnErrorOfTheBlockPassesThrough) {
    EXPECT_THROW(Mornel::timing([] { throw std::runtime_error("failed"); }), std::runtime_error);
    EXPECT_THROW(Mornel::timing([]() -> int { throw std::logic_error("failed"); }), std::logic_error);
}
