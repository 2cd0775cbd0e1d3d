/*
 * Checks the confirmation popup over the customisation sheet, from its loader view alone up to
 * whole answers through the store. A test opens the popup with openConfirmation, taps a control,
 * then waits for the recorded action and for what follows it on screen. An accepted answer blocks
 * the card and later hides sheet and popup together, a failed one gives the card back, and a
 * dismissal takes away just the popup. Delays are checked from both sides: the clock is first
 * moved to just short of the moment, then on in small steps until the change comes.
 */
#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/CourseSettings/CourseSettingsLogic.hpp"
#include "App/Tests/ClassSettings/ClassSettingsSupport.hpp"
#include "App/UI/ClassSettings/ClassSettingsRoutes.hpp"
#include "App/UI/ClassSettings/CustomizeSettings/CustomizeSettingsVC.hpp"
#include "App/UI/ClassSettings/CustomizeSettings/CustomizeSettingsView.hpp"
#include "App/UI/ClassSettings/FakeLoader/FakeLoaderView.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <gtest/gtest.h>

using namespace ClassSettingsTests;
using ClassSettings::FakeLoaderVM;
using CourseSettingsLogic::ConfirmationAnswer;
using CourseSettingsLogic::SettingsType;
using LoaderType = FakeLoaderVM::LoaderType;

namespace {

std::string labelText(const UIKit::UILabel& label) { return label.displayedText(); }

} // namespace

// The steps share one loader, and each relies on the text the step before left in the label. A
// text no model produces is planted there, so an unwanted rewrite shows as a changed label.
TEST(FakeLoaderView, ShowsTheTextOfItsTypeAndKeepsItWithoutAModel) {
    auto loader = Sardel::makeView<ClassSettings::FakeLoaderView>(UIKit::CGRect{0, 0, 300, 200});
    EXPECT_TRUE(loader->loader()->isAnimationPlaying()) << "it spins from its creation";
    EXPECT_EQ(loader->loader()->loopMode(), AnimationPlayer::LoopMode::loop);
    ASSERT_TRUE(loader->loader()->animation()) << "the bundle's regenerationSpinner";

    loader->setModel(FakeLoaderVM{LoaderType::currentCourse});
    EXPECT_EQ(labelText(*loader->label()), "Updating Course...");

    // The same model again leaves the label alone.
    loader->label()->setText("untouched");
    loader->setModel(FakeLoaderVM{LoaderType::currentCourse});
    EXPECT_EQ(labelText(*loader->label()), "untouched");

    loader->setModel(std::nullopt);
    EXPECT_EQ(labelText(*loader->label()), "untouched") << "no model keeps the last text";

    // A model of another type does write the label, which replaces the planted text.
    loader->setModel(FakeLoaderVM{LoaderType::nextClass});
    EXPECT_EQ(labelText(*loader->label()), "Updating Class...");
    // Frames are valid only after a layout pass, so it is forced before they are read.
    loader->layoutIfNeeded();
    // Spinner on top, the text 15 points under it, the pair centred.
    const auto spinner = loader->loader()->frame();
    const auto label = loader->label()->frame();
    const auto box = loader->container()->frame();
    EXPECT_EQ(spinner.size, (UIKit::CGSize{35, 35}));
    // The spinner's height of 35 plus the gap of 15.
    EXPECT_DOUBLE_EQ(label.origin.y, 50);
    // The view is 300 wide, so 15 points on either side leave 270.
    EXPECT_DOUBLE_EQ(box.size.width, 270);
    EXPECT_DOUBLE_EQ(box.origin.x, 15);
    // Equal space above and below without fixing the text's height: a box 70 high, for example,
    // would sit at y 65, and 65 * 2 + 70 = 200.
    EXPECT_DOUBLE_EQ(box.origin.y * 2 + box.size.height, 200);
}

// Adds nothing to the fixture; TEST_F takes the suite's name from the class, so this keeps these
// tests under their own name.
class Confirmations : public ClassSettingsScreens {};

// Each case launches a new app, so the counts of recorded actions start from zero. The popup is
// opened with harder and 60 minutes, unlike the sheet's untouched state of normal and 15, so the
// values in the recorded answer must have come from the popup's own context.
TEST_F(Confirmations, AnAnswerShowsTheLoaderBlocksTouchesAndTheDelayedHideRemovesEverything) {
    struct Case {
        SettingsType screen;
        const char* button;
        const char* loaderText;
        ConfirmationAnswer answer;
    };
    for (const auto& c : std::initializer_list<Case>{
             {SettingsType::classSettings, "classSettingsConfirmation.updateClass", "Updating Class...",
              ConfirmationAnswer::updateClass},
             {SettingsType::classSettings, "classSettingsConfirmation.updateCourse", "Updating Course...",
              ConfirmationAnswer::updateCourse},
             {SettingsType::courseSettings, "courseSettingsConfirmation.updateCourse", "Updating Course...",
              ConfirmationAnswer::updateCourse},
         }) {
        SCOPED_TRACE(c.button);
        launch();
        const std::string route = c.screen == SettingsType::classSettings ? "classSettingsConfirmation"
                                                                          : "courseSettingsConfirmation";
        openConfirmation(c.screen, Models::DifficultyType::harder, Models::ClassDuration::m60);
        // Kept from before the tap, because top() is looked up anew on each call and the card is
        // needed after the popup has begun to change.
        auto screen = top();
        EXPECT_EQ(routes().back(), route);

        ASSERT_TRUE(driver.tap(c.button));
        runner.settle();
        auto loader = driver.findByText(c.loaderText);
        ASSERT_TRUE(loader) << driver.dumpTree();
        auto card = std::dynamic_pointer_cast<ClassSettings::ConfirmationCard>(screen->view());
        ASSERT_TRUE(card);
        // The card's content and its background are switched off separately, as a tap on the
        // background would otherwise dismiss the popup during the update.
        EXPECT_FALSE(card->contentContainer->isUserInteractionEnabled());
        EXPECT_FALSE(card->background->isUserInteractionEnabled());
        ASSERT_TRUE(waitFor([&] { return !app->recorded->all<CourseSettingsLogic::AnswerConfirmation>().empty(); }));
        auto answers = app->recorded->all<CourseSettingsLogic::AnswerConfirmation>();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0]->answer, c.answer);
        EXPECT_EQ(answers[0]->settingsType, c.screen);
        EXPECT_EQ(answers[0]->difficultyType, Models::DifficultyType::harder);
        EXPECT_EQ(answers[0]->duration, Models::ClassDuration::m60);
        ASSERT_TRUE(waitFor([&] { return !app->recorded->all<ClassLogic::GenerateCourseClassIfNeeded>().empty(); }));

        // While loading, neither the buttons nor the background answer, and
        // no touch reaches the sheet underneath.
        driver.tap(UIKit::CGPoint{20, 120});
        // The first tap lands beside the card, this one on the loader in its middle. Neither may
        // add a dismissal, and the answer count has to stay at 1.
        driver.tap(driver.screenCenter(*loader));
        runner.settle();
        EXPECT_TRUE(app->recorded->all<CourseSettingsLogic::DismissConfirmation>().empty());
        EXPECT_TRUE(app->recorded->all<CourseSettingsLogic::DismissCustomizeSettings>().empty());
        EXPECT_EQ(app->recorded->all<CourseSettingsLogic::AnswerConfirmation>().size(), 1u);

        // 2 s after the change was applied the sheet's hide takes the popup with it.
        runner.advance(1.5);
        runner.settle();
        EXPECT_EQ(app->recorded->navigations(false, "customizeSettings"), 0);
        ASSERT_TRUE(waitFor([&] { return app->recorded->navigations(false, "customizeSettings") == 1; }, true));
        // With the sheet and popup gone, the top of the chain is either nothing or the root
        // itself, so both count as closed.
        ASSERT_TRUE(waitFor([&] { return !top() || top() == app->window->rootViewController(); }, true));
        EXPECT_EQ(routes(), std::vector<std::string>{"host"}) << "the sheet and the confirmation went together";
    }
}

TEST_F(Confirmations, AFailedAnswerEndsTheLoaderAndTheCardAnswersAgain) {
    for (auto screenType : {SettingsType::classSettings, SettingsType::courseSettings}) {
        launch();
        // Set after launch, since launch creates a new App whose flag is off, and before the tap,
        // since the flag is read when the generation is dispatched.
        app->generationFails->store(true);
        openConfirmation(screenType, Models::DifficultyType::easier, Models::ClassDuration::m15);
        auto screen = top();
        const bool classScreen = screenType == SettingsType::classSettings;
        ASSERT_TRUE(driver.tap(classScreen ? "classSettingsConfirmation.updateCourse"
                                           : "courseSettingsConfirmation.updateCourse"));
        // The answer is awaited first because the content is enabled before the tap as well;
        // checked on its own, the wait for an enabled card could be met before anything had
        // happened.
        ASSERT_TRUE(waitFor([&] { return app->recorded->all<CourseSettingsLogic::AnswerConfirmation>().size() == 1; }));
        auto card = std::dynamic_pointer_cast<ClassSettings::ConfirmationCard>(screen->view());
        ASSERT_TRUE(card);
        ASSERT_TRUE(waitFor([&] { return card->contentContainer->isUserInteractionEnabled(); }));
        // The loader was given its text; now the card is back and the loader
        // transparent, and no hide was queued.
        EXPECT_TRUE(card->background->isUserInteractionEnabled());
        EXPECT_EQ(labelText(*card->fakeLoader->label()), "Updating Course...");
        EXPECT_EQ(card->fakeLoader->alpha(), 0);
        EXPECT_EQ(card->messageBubble->alpha(), 1);
        EXPECT_TRUE(driver.findByText("Not sure, go back"));
        // Longer than the 2 s after which a successful answer hides the sheet, so a hide left in
        // the queue would have been recorded by now.
        runner.advance(3);
        runner.settle();
        EXPECT_EQ(app->recorded->navigations(false, "customizeSettings"), 0);
        EXPECT_EQ(top(), screen);
    }
}

// Two ways of leaving, tried on both popups. Either has to send one dismissal with the popup's own
// type and one hide with its own route, and must send no answer.
TEST_F(Confirmations, GoingBackOrTappingBesideTheCardClosesOnlyTheConfirmation) {
    struct Case {
        SettingsType screen;
        const char* route;
        const char* control;  // none: a tap beside the card
    };
    for (const auto& c : std::initializer_list<Case>{
             {SettingsType::classSettings, "classSettingsConfirmation", "classSettingsConfirmation.goBack"},
             {SettingsType::classSettings, "classSettingsConfirmation", nullptr},
             {SettingsType::courseSettings, "courseSettingsConfirmation", "courseSettingsConfirmation.goBack"},
             {SettingsType::courseSettings, "courseSettingsConfirmation", nullptr},
         }) {
        SCOPED_TRACE(std::string(c.route) + (c.control ? " button" : " background"));
        launch();
        openConfirmation(c.screen, Models::DifficultyType::normal, Models::ClassDuration::m30);
        auto screen = top();
        // ASSERT_TRUE is built to work in an unbraced if, so the else pairs with the test on
        // c.control. The tap by name reports whether the control was found, while the tap at a
        // point has no result checked.
        if (c.control) ASSERT_TRUE(driver.tap(c.control));
        else driver.tap(UIKit::CGPoint{10, 100});
        ASSERT_TRUE(waitFor([&] { return app->recorded->navigations(false, c.route) == 1; }));
        auto dismissals = app->recorded->all<CourseSettingsLogic::DismissConfirmation>();
        ASSERT_EQ(dismissals.size(), 1u);
        EXPECT_EQ(dismissals[0]->settingsType, c.screen);
        // It fades out at once and goes 0.3 s later.
        ASSERT_TRUE(waitFor([&] { return screen->view()->alpha() == 0; }));
        // Fully transparent but still presented: the fade and the removal are separate steps.
        EXPECT_EQ(top(), screen);
        // 0.01 s before the removal is due, the popup must still be there. The next wait moves the
        // clock past 0.3 s.
        runner.advance(0.29);
        runner.settle();
        EXPECT_EQ(top(), screen);
        ASSERT_TRUE(waitFor([&] { return top() != screen; }, true));
        EXPECT_TRUE(std::dynamic_pointer_cast<ClassSettings::CustomizeSettingsVC>(top())) << "the sheet stays";
        EXPECT_TRUE(app->recorded->all<CourseSettingsLogic::AnswerConfirmation>().empty());
    }
}

// Opens the popup by hand instead of through openConfirmation, because the recorded animations
// have to be cleared between the sheet's appearance and the popup's. Without a chosen coach the
// first one's name is expected.
TEST_F(Confirmations, ShowTheChosenCoachOrTheFirstOneAndPopInFromASmallerCard) {
    struct Case {
        std::optional<Models::Coach> chosen;
        const char* name;
    };
    for (const auto& c : std::initializer_list<Case>{{std::nullopt, "Coach Tessaly"},
                                                    {Models::Coach::secondCoach, "Coach Orvan"},
                                                    {Models::Coach::thirdCoach, "Coach Quenby"}}) {
        SCOPED_TRACE(c.name);
        auto state = courseState();
        state.userData.onboarding.chosenCoach = c.chosen;
        launch(state);
        openCustomize(SettingsType::courseSettings);
        // Drops what the sheet recorded as it rose, so the count below covers the popup alone.
        UIKit::UIView::clearRecordedAnimations();
        ASSERT_TRUE(send(CourseSettingsLogic::GoToConfirmation(Models::DifficultyType::normal, Models::ClassDuration::m30,
                                                               SettingsType::courseSettings)));
        ASSERT_TRUE(waitFor([&] { return top() && top()->view()->alpha() == 1; }));
        auto view = std::dynamic_pointer_cast<ClassSettings::CourseSettingsConfirmationView>(top()->view());
        ASSERT_TRUE(view);
        EXPECT_EQ(labelText(*view->coachName), c.name);
        // The spring's end state: the card is back at its full size.
        EXPECT_TRUE(view->contentContainer->transform().isIdentity());
        // The first model was drawn without animation; appearing animated the
        // fade and the spring once each.
        int springs = 0;
        // Other kinds of animation, such as the fade, are passed over. A second spring, as from
        // animating again on a later model, would make the count 2.
        for (const auto& record : UIKit::UIView::recordedAnimations())
            if (record.kind == UIKit::UIViewAnimationRecord::Kind::spring) {
                ++springs;
                EXPECT_DOUBLE_EQ(record.duration, 0.5);
                EXPECT_DOUBLE_EQ(record.delay, 0.1);
                EXPECT_EQ(record.dampingRatio, 0.7);
                EXPECT_EQ(record.initialVelocity, 0.6);
            }
        EXPECT_EQ(springs, 1);
    }
}

// Takes two pictures of one popup, at rest and while loading. The second needs the sheet behind it
// to have caught up first, or it could show the old length.
TEST_F(Confirmations, LookAsDrawn) {
    auto state = courseState();
    state.userData.onboarding.chosenCoach = Models::Coach::secondCoach;
    launch(state);
    openConfirmation(SettingsType::classSettings, Models::DifficultyType::normal, Models::ClassDuration::m30);
    expectPicture("ClassSettingsConfirmation.png");
    // Looked up through the popup while it is on top, since top() gives the popup and not the
    // sheet.
    auto sheet = std::dynamic_pointer_cast<ClassSettings::CustomizeSettingsVC>(top()->presentingViewController());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(driver.tap("classSettingsConfirmation.updateClass"));
    // The answer reaches the sheet underneath through the store's queue: its
    // length row shows the class's new 30' once the state has it.
    ASSERT_TRUE(waitFor([&] { return sheet->modellableView()->durationPicker->model()->selectedIndex == 1; }));
    expectPicture("ClassSettingsConfirmationLoading.png");
}

// EXPECT_DEATH runs each call in a child process and matches its error output, so the test itself
// goes on after the stop. The first context is a plain int; the second is the other popup's
// context, which shows that a related type is refused too. The store is null, and the expected
// message is still the one about the context.
TEST(ConfirmationRoutes, StopOnAContextOfAnotherType) {
    auto store = std::shared_ptr<Vornic::AnyStore>();
    EXPECT_DEATH((void)ClassSettingsRoutes::makeClassSettingsConfirmation(store, std::any(42)),
                 "this navigation requires a ClassSettingsConfirmationLS context. File: ");
    EXPECT_DEATH((void)ClassSettingsRoutes::makeCourseSettingsConfirmation(
                     store, std::any(ClassSettings::ClassSettingsConfirmationLS{})),
                 "this navigation requires a CourseSettingsConfirmationLS context. File: ");
}
