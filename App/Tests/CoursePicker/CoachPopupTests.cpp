/*
 * Checks the popup in which a coach asks a question with two answers: how it appears, how it
 * reacts to taps, how its card is sized and how its models are built. The Popup fixture puts a
 * popup on a fixture phone and counts the calls of the two answer closures. Answers run a closure,
 * while an outside tap sends HidePopup; both wait until the fade is over, so tests advance time to
 * just before and just after 0.3 seconds. The last two tests use the model and the card view
 * alone, without a phone.
 */
#include "App/Logic/CoachMessages/CoachPopupLogic.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Tests/CoursePicker/CoursePickerFixtures.hpp"
#include "App/UI/CoursePicker/CoursePickerRoutes.hpp"

#include <gtest/gtest.h>

using namespace CoachPopup;
namespace F = CoursePickerFixtures;

namespace {

// The popup is declared after the phone and is therefore destroyed before it. The closures capture
// the fixture, so the counts belong to one test.
struct Popup : ::testing::Test {
    std::unique_ptr<F::Phone> phone;
    std::shared_ptr<CoachPopupVC> popup;
    // Calling show again does not reset these, so a test that shows several popups adds up its
    // answers unless it clears them itself.
    int confirms = 0, cancels = 0;

    // Can be called repeatedly in one test: the old popup is let go before the phone that showed
    // it, and the new phone starts with an empty record of actions. An empty message stands for
    // the default question.
    void show(bool dismissibleOutside, AppState state = F::state(), std::string message = "") {
        popup.reset();
        phone.reset();
        phone = std::make_unique<F::Phone>(std::move(state));
        CoachPopupLogic::Context context{
            message.empty() ? "You're currently doing the Morning Flow course, I'll save your progress so you can "
                              "continue it later."
                            : message,
            "Ok! Start Calm Mind Course", "Keep On Doing Morning Flow Course", dismissibleOutside,
            [this] { ++confirms; }, [this] { ++cancels; }};
        popup = std::static_pointer_cast<CoachPopupVC>(CoursePickerRoutes::makeCoachPopup(phone->store, std::any(context)));
        popup->setConnected(true); // The route table that presents it connects it.
        phone->present(popup);
    }
    std::shared_ptr<CoachPopupView> view() { return popup->modellableView(); }
};

} // namespace

// Each round answers with one button and expects one call of the matching closure and none of the
// other.
TEST_F(Popup, AnswersRunOnlyTheirClosureAThirdOfASecondAfterTheFadeStarts) {
    struct Case {
        const char* button;
        int confirms, cancels;
    };
    for (const auto& c : std::initializer_list<Case>{{"coachPopup.confirm", 1, 0}, {"coachPopup.cancel", 0, 1}}) {
        confirms = cancels = 0;
        show(true);
        EXPECT_EQ(view()->alpha(), 1);
        UIKit::UIView::clearRecordedAnimations();
        const auto button = phone->driver->screenCenter(*phone->driver->find(c.button));
        phone->driver->tap(button);
        EXPECT_FALSE(popup->localState().shouldUIBeVisible) << "the fade starts at once";
        // Goes straight to the controller, with true for confirm, so the second answer arrives
        // whatever the fading view would do with a touch. It has to be ignored.
        popup->answer(std::string(c.button) == "coachPopup.confirm"); // a second tap while it fades
        // Stops just short of 0.3 seconds, when nothing may have run yet; the next step of 0.02
        // passes that mark.
        phone->driver->advance(0.29);
        EXPECT_EQ(confirms + cancels, 0) << c.button;
        phone->driver->advance(0.02);
        EXPECT_EQ(confirms, c.confirms) << c.button;
        EXPECT_EQ(cancels, c.cancels) << c.button;
        // Leaves plenty of time for a second closure call to show up, if the repeated answer had
        // scheduled one.
        phone->driver->advance(1);
        EXPECT_EQ(confirms + cancels, 1) << "the double tap ran once";
        EXPECT_TRUE(ScreenHarness::dispatched<CoachPopupLogic::HidePopup>(*phone->recorded).empty())
            << "the closure closes the route, not the popup";
        EXPECT_EQ(view()->alpha(), 0);
        // The hidden state also shrinks the card to 0.8 of its size, besides making the view
        // transparent.
        EXPECT_EQ(view()->content()->transform(), UIKit::CGAffineTransform::scale(0.8, 0.8));
    }
}

// The first half forbids closing by an outside tap and the second allows it. A tap on the card
// away from its buttons changes nothing in either.
TEST_F(Popup, AnOutsideTapHidesOnlyWhenAllowed) {
    show(false);
    phone->driver->tap(UIKit::CGPoint{20, 40});
    phone->driver->tap("coachPopup.card");
    phone->driver->advance(1);
    EXPECT_TRUE(popup->localState().shouldUIBeVisible);
    (void)phone->store->dispatch(CoachPopupLogic::GoToPopup({}));
    // Seeing another action arrive shows that recording works, so the empty list below means that
    // HidePopup was not sent.
    ASSERT_EQ(phone->sent<CoachPopupLogic::GoToPopup>().size(), 1u);
    EXPECT_TRUE(ScreenHarness::dispatched<CoachPopupLogic::HidePopup>(*phone->recorded).empty());

    show(true);
    phone->driver->tap("coachPopup.card");
    EXPECT_TRUE(popup->localState().shouldUIBeVisible) << "a tap on the card outside the buttons";
    phone->driver->tap(UIKit::CGPoint{20, 40});
    EXPECT_FALSE(popup->localState().shouldUIBeVisible);
    popup->tapOutside(); // a second tap while it fades
    phone->driver->advance(0.29);
    EXPECT_TRUE(ScreenHarness::dispatched<CoachPopupLogic::HidePopup>(*phone->recorded).empty());
    phone->driver->advance(0.02);
    // With no answer given there is no closure to close the route, so the popup sends HidePopup
    // itself once the fade is over, and only once despite the second tap.
    EXPECT_EQ(phone->sent<CoachPopupLogic::HidePopup>().size(), 1u);
    phone->driver->advance(1);
    EXPECT_EQ(ScreenHarness::dispatched<CoachPopupLogic::HidePopup>(*phone->recorded).size(), 1u);
    EXPECT_EQ(confirms + cancels, 0) << "no closure runs";
}

// Builds the popup by hand instead of calling show, because it checks the controller before it is
// presented and needs a context without closures.
TEST_F(Popup, AppearsWithAFadeAndASpringAndShowsTheCoach) {
    auto state = F::state();
    state.userData.onboarding.chosenCoach.reset();
    phone = std::make_unique<F::Phone>(std::move(state));
    CoachPopupLogic::Context context{"Shall we?", "Yes", "No", false, {}, {}};
    popup = std::static_pointer_cast<CoachPopupVC>(CoursePickerRoutes::makeCoachPopup(phone->store, std::any(context)));
    EXPECT_EQ(popup->modalPresentationStyle, UIKit::UIModalPresentationStyle::overCurrentContext);
    popup->setConnected(true); // The route table that presents it connects it.
    // Drops animations recorded while setting up, so that the two found below belong to the
    // appearance.
    UIKit::UIView::clearRecordedAnimations();
    // Presented without the system's own animation, which leaves just the popup's fade and spring
    // to be recorded.
    phone->app->root->present(popup, false);
    phone->runner->settle();
    auto records = UIKit::UIView::recordedAnimations();
    // The fade comes first and lasts 0.3 seconds. The spring starts 0.1 seconds later and lasts
    // 0.5, so the appearance is complete after 0.6 seconds.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].duration, 0.3);
    EXPECT_EQ(records[1].kind, UIKit::UIViewAnimationRecord::Kind::spring);
    EXPECT_EQ(records[1].duration, 0.5);
    EXPECT_EQ(records[1].delay, 0.1);
    EXPECT_EQ(records[1].dampingRatio, 0.7);
    EXPECT_EQ(records[1].initialVelocity, 0.6);
    EXPECT_EQ(records[1].options, UIKit::UIViewAnimationOptions::curveLinear());
    EXPECT_EQ(view()->model()->coach, Models::Coach::firstCoach) << "no coach chosen";
    EXPECT_EQ(view()->content()->title()->text(), "Coach Tessaly");
    EXPECT_TRUE(view()->content()->coachImage()->image());

    // An answer without a closure only hides.
    EXPECT_TRUE(phone->driver->tap("coachPopup.confirm"));
    // Goes past the 0.3 seconds after which an answer's closure would be called, so an empty
    // closure has to be tolerated at that point.
    phone->driver->advance(0.4);
    EXPECT_FALSE(popup->localState().shouldUIBeVisible);
}

TEST_F(Popup, TheCardGrowsWithTheMessageAndMatchesItsPicture) {
    show(true);
    const auto short_ = view()->content()->frame();
    // The card takes 0.907 of the screen width, up to 400. On a screen 375 wide that is 340.125,
    // so the limit does not apply here.
    const double width = std::min(0.907 * 375, 400.0);
    EXPECT_NEAR(short_.size.width, width, 1e-9);
    // Everything in the card except the message adds up to 189, so the card's height follows the
    // height of the message alone.
    EXPECT_NEAR(short_.size.height, view()->content()->message()->frame().size.height + 189, 1e-9);
    EXPECT_NEAR(short_.origin.y + short_.size.height / 2, 406, 1e-9) << "centred";
    // The picture is drawn at random among the coach's; the reference shows the first.
    view()->content()->coachImage()->setImage(imageForAsset(ImageAsset{Models::avatarPictureName(Models::Coach::secondCoach)}));
    ScreenHarness::expectPicture(*phone->driver, "coach-popup.png");
    const auto picture = view()->content()->coachImage()->image();

    std::string longMessage;
    for (int i = 0; i < 8; ++i) longMessage += "This question goes on for a while so that the bubble needs more lines. ";
    // Replaces the phone and the popup. The earlier frame was copied by value, so it can still be
    // compared.
    show(true, F::state(), longMessage);
    EXPECT_GT(view()->content()->frame().size.height, short_.size.height + 60);
    EXPECT_NEAR(view()->content()->frame().size.height, view()->content()->message()->frame().size.height + 189, 1e-9);
}

// Without a state or without a context there is nothing to show, so make returns no model.
TEST(CoachPopupVM, NoModelWithoutAQuestionAndCopiesTheContext) {
    auto state = F::state();
    EXPECT_FALSE(CoachPopupVM::make(nullptr, {true, CoachPopupLogic::Context{}}));
    EXPECT_FALSE(CoachPopupVM::make(&state, {true, std::nullopt}));
    auto model = *CoachPopupVM::make(&state, {true, CoachPopupLogic::Context{"Q", "Yes", "No", true, {}, {}}});
    EXPECT_EQ(model, (CoachPopupVM{Models::Coach::secondCoach, "Q", "Yes", "No", true, true}));
    // The card's model leaves out the two flags, so a change in them alone does not look like new
    // content to the card.
    EXPECT_EQ(model.content(), (CoachPopupContentVM{Models::Coach::secondCoach, "Q", "Yes", "No"}));
}

// Setting a model draws a new picture only when the model differs from the one already shown;
// otherwise the coach's picture could change on any update.
TEST(CoachPopupContentView, OnlyANewTextPicksAnotherPicture) {
    int draws = 0;
    // The injected function replaces the random choice. It counts its calls and answers 0 and 1 in
    // turn, so the counter shows exactly when a picture is drawn.
    auto card = std::make_shared<CoachPopupContentView>([&](int) { return draws++ % 2; });
    card->setup();
    card->style();
    CoachPopupContentVM model{Models::Coach::thirdCoach, "Q", "Yes", "No"};
    card->setModel(model);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(card->title()->text(), "Coach Quenby");
    card->setModel(model);
    EXPECT_EQ(draws, 1) << "an equal model";
    model.cancelText = "Not now";
    // A change in one button's text is enough to count as a new model, even though the coach is
    // the same.
    card->setModel(model);
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(card->cancelButton()->attributedTitle(UIKit::UIControlState::normal())->string(), "Not now");
    // Without a coach the title keeps its fixed first word with an empty name after it, and the
    // earlier picture has to be removed.
    card->setModel(CoachPopupContentVM{std::nullopt, "Q", "Yes", "No"});
    EXPECT_EQ(card->title()->text(), "Coach ");
    EXPECT_FALSE(card->coachImage()->image());
}
