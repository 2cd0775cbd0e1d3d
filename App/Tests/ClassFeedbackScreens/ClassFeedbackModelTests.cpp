/*
 * Checks the feedback chat without running it: the coach's lines that the model gives for each
 * row, and the cards for choosing how hard the class was. The model tests build a ClassFeedbackVM
 * straight from an answer, a way of ending the class and an emoji, then compare single rows as
 * text; one goes through make() to cover missing user data. The card test gives one cell several
 * models in turn. The texts come from the app's bundle, so each test sets it up first.
 */
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Tests/ClassFeedbackScreens/ClassFeedbackHarness.hpp"

#include <gtest/gtest.h>

using namespace ClassFeedbackHarness;
using Step = ClassFeedbackVC::Context::Step;
using QuitType = LiveLogic::ClassQuitType;
using Feedback = Models::ClassFeedback;
using CellState = ClassFeedbackSelectionCellVM::CellState;

namespace {
ClassFeedbackVM model(Step step, QuitType quit, std::optional<Feedback> feedback = std::nullopt,
                      std::optional<ClassFeedbackEmoji> emoji = std::nullopt, std::string name = "Ada") {
    return ClassFeedbackVM{std::move(name), Models::Coach::secondCoach, step, quit, feedback, emoji};
}
// Turns a row into text that can be compared. "-" stands for no message, either because the row
// has no model or because its model has no message, whereas an empty string is a message that is
// there but empty.
std::string row(const ClassFeedbackVM& vm, int i) { return vm.message(i).value_or(OnboardingCells::OnboardingMessageCellVM{}).message.value_or("-"); }
} // namespace

TEST(ClassFeedbackModel, SecondCoachRowFollowsTheAnswerAndHowTheClassEnded) {
    ScreenHarness::useAppBundle();
    struct Case {
        QuitType quit;
        std::optional<Feedback> feedback;
        const char* text;
    };
    const char* glad = "I'm glad you enjoyed it. How do you feel?";
    const char* suit = "I'll try to make the next classes more suitable for you. How do you feel?";
    const char* save = "Great, I’ll save your progress, and the next time we’ll continue from here.";
    const char* suitQuit = "I'll try to make the next classes more suitable for you.";
    // When the class was completed or marked as complete, ok gives the glad line and the other
    // answers, a missing one included, the line about more suitable classes. For an unfinished
    // class, finishLater and ok both promise to save the progress, and easy and hard get the
    // suitable line without the question after it.
    for (const auto& c : std::initializer_list<Case>{{QuitType::completed, Feedback::ok, glad},
                                                    {QuitType::markedAsComplete, Feedback::easy, suit},
                                                    {QuitType::completed, Feedback::hard, suit},
                                                    {QuitType::completed, std::nullopt, suit},
                                                    {QuitType::unfinished, Feedback::finishLater, save},
                                                    {QuitType::unfinished, Feedback::ok, save},
                                                    {QuitType::unfinished, Feedback::easy, suitQuit},
                                                    {QuitType::unfinished, Feedback::hard, suitQuit}})
        EXPECT_EQ(row(model(Step::secondQuestion, c.quit, c.feedback), 2), c.text);
    EXPECT_EQ(row(model(Step::complete, QuitType::completed, Feedback::ok, ClassFeedbackEmoji::second), 4), "Awesome! Keep it up Ada.");
    EXPECT_EQ(row(model(Step::complete, QuitType::completed, Feedback::ok), 4), "-") << "no closing words before an emoji";
    // Rows 1 and 3 have a message with empty text at this step, which is not the same as having
    // none ("-").
    EXPECT_EQ(row(model(Step::firstQuestion, QuitType::completed), 1), "");
    EXPECT_EQ(row(model(Step::firstQuestion, QuitType::completed), 3), "");
}

TEST(ClassFeedbackModel, TheNameIsPutInAsItIs) {
    ScreenHarness::useAppBundle();
    struct Case {
        const char* name;
        const char* first;
        const char* last;
    };
    // Signs that look like format placeholders have to come out of the name unchanged, so the name
    // must never serve as a format itself. With an empty name the space or comma before it goes
    // too, leaving "Congratulations!" and "feel better."
    for (const auto& c : std::initializer_list<Case>{
             {"Ada %@ %d %1$s", "Congratulations Ada %@ %d %1$s! You've completed your class. How was it?",
              "I'm sure next time you'll feel better, Ada %@ %d %1$s."},
             {"", "Congratulations! You've completed your class. How was it?", "I'm sure next time you'll feel better."}}) {
        auto vm = model(Step::complete, QuitType::completed, Feedback::ok, ClassFeedbackEmoji::third, c.name);
        EXPECT_EQ(row(vm, 0), c.first);
        EXPECT_EQ(row(vm, 4), c.last);
    }
    auto state = ClassFeedbackHarness::state(std::nullopt, std::nullopt);
    auto vm = ClassFeedbackVM::make(&state, {ClassFeedbackVC::Context{}});
    ASSERT_TRUE(vm) << "no name and no coach still give the chat";
    EXPECT_EQ(vm->username, "");
    EXPECT_EQ(vm->coach, Models::Coach::firstCoach);
    EXPECT_FALSE(ClassFeedbackVM::make(nullptr, {}));
}

TEST(ClassFeedbackCells, CardsShowTheChoiceAndAMissingOptionGetsNoCard) {
    ScreenHarness::useAppBundle();
    auto picker = OnboardingCells::makeChatCell<ClassFeedbackSelectFeedbackCell>();
    picker->setFrame({0, 0, 600, 138});
    picker->layoutIfNeeded();
    std::vector<Feedback> reported;
    // Meant for choices made by the user. The check at the end makes sure that setting a model,
    // even one with a choice in it, reports nothing.
    picker->didSelectFeedbackLevel = [&](Feedback f) { reported.push_back(f); };
    picker->setModel(ClassFeedbackSelectFeedbackCellVM{std::nullopt, {Feedback::easy, Feedback::ok, Feedback::hard}});
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(picker->card(i)->model()->cellState, CellState::normal);
        EXPECT_DOUBLE_EQ(picker->card(i)->alpha(), 1);
    }
    // A choice marks its own card as selected and fades the other two to 0.4, instead of changing
    // one card alone.
    picker->setModel(ClassFeedbackSelectFeedbackCellVM{Feedback::ok, {Feedback::easy, Feedback::ok, Feedback::hard}});
    EXPECT_EQ(picker->card(1)->model()->cellState, CellState::selected);
    EXPECT_EQ(*picker->card(1)->container()->backgroundColor(), Components::styleColor("7159ff"));
    EXPECT_DOUBLE_EQ(picker->card(0)->alpha(), 0.4);
    EXPECT_DOUBLE_EQ(picker->card(2)->alpha(), 0.4);

    // Cards 28 % wide with 2.7 % between them, 20 from the top.
    const auto middle = picker->card(1)->frame();
    // At width 600 a card is 0.28 × 600 = 168 wide and a gap 0.027 × 600 = 16.2. Three cards and
    // two gaps take 536.4, so the row starts at 31.8 and the middle card at 31.8 + 168 + 16.2 =
    // 216. The height is 138 less the 20 on top.
    EXPECT_NEAR(middle.minX(), 216, 1e-9);
    EXPECT_NEAR(middle.width(), 168, 1e-9);
    EXPECT_EQ(middle.minY(), 20);
    EXPECT_EQ(middle.height(), 118);
    EXPECT_NEAR(picker->card(0)->frame().maxX() + 0.027 * 600, middle.minX(), 1e-9);
    EXPECT_EQ(picker->sizeThatFits({600, 1000}).height, 138);

    // The same cell goes from three options to two, so the third card has to lose the model it had
    // before.
    picker->setModel(ClassFeedbackSelectFeedbackCellVM{std::nullopt, {Feedback::easy, Feedback::ok}});
    EXPECT_FALSE(picker->card(2)->model());
    picker->setupTransitionIdentifier(1);
    EXPECT_EQ(Prestal::id(*picker->card(0)->container()), "") << "nothing chosen, nothing marked";
    EXPECT_TRUE(reported.empty());
}
