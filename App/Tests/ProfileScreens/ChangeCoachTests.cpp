/*
 * Runs the coach selection screen as the window's root and checks what tapping coaches, confirming
 * and closing do. The fixture stores a chosen coach, launches the screen and offers taps and tick
 * marks by coach; the tests then compare the dispatched actions with the coach kept in the store.
 */
#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Metrics/MetricsActions.hpp"
#include "App/Tests/ProfileScreens/ProfileFixtures.hpp"
#include "App/UI/Profile/ChangeCoach/ChangeCoachVC.hpp"
#include "App/UI/Profile/ProfileRoutes.hpp"

#include <gtest/gtest.h>

using Models::Coach;

namespace {

struct ChangeCoachScreen : ::testing::Test {
    std::unique_ptr<ProfileFixtures::Phone> phone;
    std::shared_ptr<ChangeCoachVC> screen;

    // Passing nullopt stands for a user without a stored choice; the screen then treats the first
    // coach as current.
    void open(std::optional<Coach> chosen) {
        AppState state = ProfileFixtures::state();
        state.userData.onboarding.chosenCoach = chosen;
        phone = std::make_unique<ProfileFixtures::Phone>(std::move(state));
        auto instruction = ProfileRoutes::showChangeCoach(phone->store);
        screen = std::static_pointer_cast<ChangeCoachVC>(
            std::get<Sardel::NavigationInstruction::Present>(instruction.kind).builder({}));
        screen->setConnected(true); // The route table that presents it connects it.
        phone->launch(screen);
    }
    ChangeCoachView& view() { return *screen->modellableView(); }
    // Gives one flag per coach in the order of Models::allCoaches, so {false, true, false} means
    // the second coach is ticked.
    std::vector<bool> ticks() {
        std::vector<bool> out;
        for (auto coach : Models::allCoaches) out.push_back(view().cell(coach)->model()->isSelected);
        return out;
    }
    void tapCoach(Coach coach) { view().cell(coach)->userDidTapOnCell(); }
};

} // namespace

TEST_F(ChangeCoachScreen, WithoutAChoiceTheFirstCoachIsCurrentAndCannotBeConfirmed) {
    open(std::nullopt);
    EXPECT_EQ(ticks(), (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(view().actionButton()->isEnabled());
    tapCoach(Coach::firstCoach);
    // Fires the button's action although the button is disabled, so the checks below also cover a
    // call that does not come from a real tap.
    view().actionButton()->sendActions(UIKit::UIControl::Event::touchUpInside());
    ASSERT_EQ(phone->sent<ProfileMetrics::TrackCoachExplored>(1).size(), 1u) << "a tap on the current coach is tracked";
    EXPECT_FALSE(view().actionButton()->isEnabled());
    EXPECT_TRUE(phone->sent<ProfileLogic::CloseChangeCoach>().empty());
    EXPECT_FALSE(Vornic::stateAs<AppState>(phone->store->getAnyState())->userData.onboarding.chosenCoach);
}

TEST_F(ChangeCoachScreen, AnotherCoachIsConfirmedOnceAndClosesTheScreen) {
    open(Coach::secondCoach);
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true, false}));
    ScreenHarness::expectPicture(*phone->driver, "change-coach.png");
    tapCoach(Coach::thirdCoach);
    tapCoach(Coach::thirdCoach);
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(view().actionButton()->isEnabled());
    EXPECT_FLOAT_EQ(view().actionButton()->layer().shadowOpacity, 1) << "purple with its shadow";
    // Both taps on the third coach count, although the second one leaves the selection as it was.
    auto explored = phone->sent<ProfileMetrics::TrackCoachExplored>(2);
    ASSERT_EQ(explored.size(), 2u) << "every tap is tracked";
    EXPECT_EQ(explored[1]->coach, Coach::thirdCoach);
    tapCoach(Coach::secondCoach);
    EXPECT_FALSE(view().actionButton()->isEnabled()) << "back to the current coach";
    EXPECT_FLOAT_EQ(view().actionButton()->layer().shadowOpacity, 0);
    tapCoach(Coach::firstCoach);

    // Confirming, confirming again and closing follow one another, and one CloseChangeCoach is
    // expected from the three. It is counted once more after the store holds the first coach, to
    // catch a late duplicate.
    ASSERT_TRUE(phone->driver->tap("changeCoach.action"));
    view().actionButton()->sendActions(UIKit::UIControl::Event::touchUpInside());
    ASSERT_TRUE(phone->driver->tap("changeCoach.close"));
    EXPECT_EQ(phone->sent<ProfileLogic::CloseChangeCoach>(1).size(), 1u);
    TestSupport::pumpMainQueueUntil([&] {
        return Vornic::stateAs<AppState>(phone->store->getAnyState())->userData.onboarding.chosenCoach == Coach::firstCoach;
    });
    EXPECT_EQ(Vornic::stateAs<AppState>(phone->store->getAnyState())->userData.onboarding.chosenCoach, Coach::firstCoach);
    EXPECT_EQ(phone->sent<ProfileLogic::CloseChangeCoach>().size(), 1u) << "repeated taps act once";
}
