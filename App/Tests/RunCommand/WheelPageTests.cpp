// The chat's birth-year wheel through the device screen page: a click on
// its partly shown top row, a slow drag that turns it as far as the finger
// went, a fling that carries it further, each leaving the chat where it was;
// the year it comes to rest on is the one the chat takes.
#include "App/Tests/RunCommand/PageSupport.hpp"
#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/UI/Shared/ChatCells/OnboardingBirthYearPickerCell.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>

using namespace PageRoads;

namespace {

constexpr const char* kWheelRoad = "page-birth-year-wheel";
// The wheel's rows and its height, in points.
constexpr double kRow = 28, kWheel = 160;

using WheelPage = PageRoad;

TEST_F(WheelPage, TheBirthYearWheelTurnsUnderClicksDragsAndFlings) {
    LaunchScript script(home, /*fresh=*/true);
    ASSERT_NO_FATAL_FAILURE(open(script));
    ASSERT_NO_FATAL_FAILURE(getStarted(""));
    ASSERT_TRUE(page.clickUntil("onboarding.coach.1", "onboarding.continue"));
    ASSERT_TRUE(page.clickUntil("onboarding.continue", "onboarding.name"));
    ASSERT_TRUE(page.click("onboarding.name"));
    page.type("Wren");
    ASSERT_TRUE(page.waitFor("Wren"));
    page.pressReturn();
    ASSERT_TRUE(page.clickUntil("I'm female", "Not set")) << "the chat asks for the birth year";
    page.quiet();
    page.save(kWheelRoad, "wheel-at-not-set");

    // "Not set" is the last row: where it is tells how far the wheel turned.
    const auto start = page.find("Not set"), confirm = page.find("Confirm");
    ASSERT_TRUE(start && confirm);
    auto notSetAt = [&]() -> std::optional<double> {
        auto shown = page.find("Not set");
        if (!shown) return std::nullopt;
        return (shown->y - start->y) / kRow;
    };
    auto chatStayed = [&] {
        auto now = page.find("Confirm");
        return now && std::abs(now->y - confirm->y) < 1;
    };

    // The top row shows only its lower edge; a click on it brings it to the
    // middle, three rows up. "Not set" then lies at the wheel's lower edge,
    // its middle off the wheel where no click reaches it: the year three
    // rows above it (the years end five before this one) is the one to see
    // in the middle.
    const auto years =
        OnboardingCells::OnboardingBirthYearPickerCellVM::birthYearOptions(OnboardingLogic::currentYear());
    ASSERT_GE(years.size(), 4u);
    ASSERT_TRUE(years[years.size() - 4]);
    const std::string threeUp = std::to_string(*years[years.size() - 4]);
    ASSERT_TRUE(page.clickAt(start->x, start->y - kWheel / 2 + 4));
    EXPECT_TRUE(chromium.waitFor(
        [&] {
            const auto middle = page.find(threeUp);
            return middle && std::abs(middle->y - start->y) < 0.05 * kRow;
        },
        10))
        << "the partly shown top row, " << threeUp << ", came to the middle";
    EXPECT_TRUE(chatStayed());
    page.quiet();
    page.save(kWheelRoad, "top-row-clicked");

    // A slow drag up of two rows, held still before lifting, turns it back two rows.
    ASSERT_TRUE(page.drag(start->x, start->y, start->x, start->y - 2 * kRow, 8, 0.3));
    EXPECT_TRUE(chromium.waitFor([&] { return notSetAt() && std::abs(*notSetAt() - 1) < 0.05; }, 10))
        << "\"Not set\" is " << notSetAt().value_or(-99) << " rows down";
    EXPECT_TRUE(chatStayed()) << "the chat did not scroll under the drag";
    page.quiet();
    page.save(kWheelRoad, "dragged-two-rows");

    // A fling down carries the wheel on well past where the finger left it.
    ASSERT_TRUE(page.drag(start->x, start->y - kRow, start->x, start->y + 2 * kRow, 3));
    page.quiet();
    EXPECT_TRUE(!notSetAt() || *notSetAt() > 3.5) << "\"Not set\" is " << notSetAt().value_or(-99) << " rows down";
    EXPECT_TRUE(chatStayed()) << "the chat did not scroll under the fling";
    page.save(kWheelRoad, "flung");

    // The year at rest is the chat's answer.
    ASSERT_TRUE(page.clickUntil("Confirm", "Intermediate")) << "the chat takes the year and asks for the level";
    page.quiet();
    page.save(kWheelRoad, "year-confirmed");
    EXPECT_FALSE(page.find("Not set")) << "a year, not \"Not set\", was confirmed";
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
}

} // namespace
