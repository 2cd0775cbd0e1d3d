// The welcome screen, the coach picker, the biography page and the chat cells
// that are measured on their own.
#include "App/Tests/OnboardingScreens/OnboardingScreensSupport.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Onboarding/MeetOndessa/MeetOndessaVC.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/UIKit/Tests/ReferencePicture.hpp"

using namespace OnboardingScreensTests;
using namespace Onboarding;
using UIKit::CGFloat;

namespace {
// A link covers part of a text, so the positions are tried in turn and the first link found is
// returned. An empty text has none.
std::optional<std::string> linkIn(const UIKit::NSAttributedString& text) {
    for (std::size_t at = 0; at < text.string().size(); ++at)
        if (auto link = text.linkAt(at)) return link;
    return std::nullopt;
}
} // namespace

// Starts with terms the screen may link, then takes the link away on the running screen, so the
// label has to follow the state and not just its first rendering.
TEST_F(OnboardingScreens, WelcomeLinksTheTermsOnlyWhenLoadedAndOverHttps) {
    launch(setUpState());
    auto welcome = std::dynamic_pointer_cast<OnboardingVC>(root());
    ASSERT_TRUE(welcome);
    auto view = welcome->modellableView();
    EXPECT_EQ(linkIn(view->tosLabel()->attributedText()), "https://legal.example/terms");
    // The link is drawn in the screen's purple, as the sentence around it.
    const auto& shown = *view->tosLabel()->textLabel()->attributedText();
    const auto at = shown.string().find("Terms of Service");
    // The offset is used as an index into the attributes below, so a missing phrase has to stop
    // the test here.
    ASSERT_NE(at, std::string::npos);
    const auto purple = UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1);
    EXPECT_EQ(shown.attributesAt(at).foregroundColor, purple);
    // Index 0 lies before the link and stands for the plain part of the sentence.
    EXPECT_EQ(shown.attributesAt(0).foregroundColor, purple);

    struct Case {
        const char* name;
        std::function<void(AppState&)> edit;
    };
    // The order matters: the last row leaves the state without terms, and the tap after the loop
    // depends on that.
    for (const auto& c : std::vector<Case>{
             {"plain http", [](AppState& s) { s.mivell.legal().termsOfService = Mivell::Models::Legal::TermsOfService{
                                                  *Foundation::URL::string("http://legal.example/terms"), "8", Foundation::Date(),
                                                  std::nullopt, false, std::nullopt}; }},
             {"not loaded", [](AppState& s) { s.mivell.legal().termsOfService = Mornel::LateInit<Mivell::Models::Legal::TermsOfService>(); }},
         }) {
        change(c.edit);
        EXPECT_FALSE(linkIn(view->tosLabel()->attributedText())) << c.name;
        // Losing the link must not lose the words; the sentence stays readable without it.
        EXPECT_NE(view->tosLabel()->text().find("Terms of Service"), std::string::npos) << c.name;
    }
    // Without terms a tap accepts nothing.
    ASSERT_TRUE(driver.tap("onboarding.getStarted"));
    // Lets the work started by the tap finish first, otherwise an accept action dispatched late
    // would go unnoticed.
    runner.settle();
    EXPECT_TRUE(app->recorded->all<OnboardingLogic::AcceptTosAndGoToOnboardingPickCoach>().empty());
}

// Covers both ways the spinner can show: loading already set when the screen first appears, and
// loading ending while it is on screen.
TEST_F(OnboardingScreens, WelcomeSwapsTheButtonForTheSpinnerWhileLoading) {
    auto loading = setUpState();
    loading.consentState.isConsentLoading = true;
    launch(loading);
    auto view = std::dynamic_pointer_cast<OnboardingVC>(root())->modellableView();
    EXPECT_EQ(view->actionButton()->alpha(), 0);
    EXPECT_EQ(view->loadingSpinner()->alpha(), 1);
    EXPECT_TRUE(view->loadingSpinner()->isAnimationPlaying());
    // Forgets the animations of the launch, so the last one recorded below belongs to the state
    // change.
    UIKit::UIView::clearRecordedAnimations();
    change([](AppState& s) { s.consentState.isConsentLoading = false; });
    EXPECT_EQ(view->actionButton()->alpha(), 1);
    EXPECT_EQ(view->loadingSpinner()->alpha(), 0);
    EXPECT_FALSE(view->loadingSpinner()->isAnimationPlaying());
    const auto animations = UIKit::UIView::recordedAnimations();
    ASSERT_FALSE(animations.empty());
    EXPECT_EQ(animations.back().duration, 0.3);
    // The button: at least 231 wide, 28 above the bottom safe area.
    const auto button = view->actionButton()->frame();
    EXPECT_GE(button.width(), 231);
    // Measured from the bottom of the 812-point phone: 812 - 34 of safe area - 28 of margin puts
    // the button's lower edge at 750.
    EXPECT_DOUBLE_EQ(button.maxY(), 812 - 34 - 28);
    EXPECT_EQ(Prestal::id(*view->actionButton()), "prestal:onboardingActionButton");
}

// Follows one player through its life: looping, resuming after the background, and being let go
// when the screen disappears. The local `player` pointer keeps the object alive to the end, so its
// rate can still be read after the view has dropped it.
TEST_F(OnboardingScreens, WelcomeVideoLoopsResumesInTheForegroundAndStopsWhenLeft) {
    auto video = Foundation::Bundle::main()->pathForResource("landing", "mp4");
    // Stops early if the bundle has no video, as the view would then have no player to examine.
    ASSERT_TRUE(video);
    launch(setUpState());
    auto welcome = std::dynamic_pointer_cast<OnboardingVC>(root());
    auto view = welcome->modellableView();
    auto player = view->player();
    ASSERT_TRUE(player) << "the bundle carries landing.mp4";
    EXPECT_EQ(player->rate(), 1);
    EXPECT_EQ(view->playerView()->alpha(), 1);
    // The media clock: past the end the video starts again.
    runner.advance(0.6);
    // The bundled movie's own length, from its header.
    const double length = player->currentItem()->duration().seconds();
    // The next step moves the media clock by 4 seconds and expects no wrap yet, which holds only
    // for a longer video.
    ASSERT_GT(length, 4);
    AVFoundation::AVPlayer::advanceClock(4);
    runner.settle();
    EXPECT_NEAR(player->currentTime().seconds(), 4, 0.01);
    // Moves on by the rest of the video plus half a second. After the wrap the time should be near
    // 0.5, so a value below 1 shows a restart and not a player stuck at its end.
    AVFoundation::AVPlayer::advanceClock(length - 4 + 0.5);
    runner.settle();
    EXPECT_LT(player->currentTime().seconds(), 1);
    EXPECT_EQ(player->rate(), 1);
    // Pausing first makes the check meaningful: a rate of 1 after the return can come only from
    // the screen starting the video again.
    player->pause();
    driver.background();
    driver.foreground();
    EXPECT_EQ(player->rate(), 1) << "coming back plays a stopped video";
    // Calls the end handler directly, without the clock, so the rewind can be checked as exactly
    // 0.
    view->videoReachedEnd();
    EXPECT_EQ(player->rate(), 1);
    EXPECT_EQ(player->currentTime().seconds(), 0);
    // Leaving both stops the video and removes the player from the view, so that a later return to
    // the foreground has nothing to start.
    welcome->viewDidDisappear(false);
    EXPECT_EQ(player->rate(), 0);
    EXPECT_FALSE(view->player());
    driver.background();
    driver.foreground();
    EXPECT_EQ(player->rate(), 0);
}

// Taps through the three moves a user can make, choosing, switching and taking back, then
// continues with a coach chosen.
TEST_F(OnboardingScreens, CoachPickerSelectsDeselectsAndSwitches) {
    launch(answeredUpTo(Step::toBeStarted), "pickCoach");
    auto picker = std::dynamic_pointer_cast<OnboardingPickCoachVC>(root());
    ASSERT_TRUE(picker);
    auto view = picker->modellableView();
    // Reads the frames anew on each call, so one helper serves the collapsed and the expanded
    // layouts.
    auto heights = [&] {
        std::vector<CGFloat> out;
        for (auto coach : Models::allCoaches) out.push_back(view->cell(coach)->frame().height());
        return out;
    };
    // 82 is the collapsed height of a coach cell, and the checks below take a taller cell as the
    // selected one.
    EXPECT_EQ(heights(), (std::vector<CGFloat>{82, 82, 82}));
    EXPECT_FALSE(view->actionButton()->isEnabled());
    EXPECT_EQ(view->actionButton()->UIView::backgroundColor(), Components::styleColor("#bfbccf"));

    struct Tap {
        const char* tap;
        std::optional<Models::Coach> chosen;
    };
    // The second coach is chosen, the first replaces it, and the same tap again clears the choice.
    // The order is part of the test: the third row deselects only because the second has selected.
    for (const auto& step : std::initializer_list<Tap>{{"onboarding.coach.1", Models::Coach::secondCoach},
                                                        {"onboarding.coach.0", Models::Coach::firstCoach},
                                                        {"onboarding.coach.0", std::nullopt}}) {
        const char* tap = step.tap;
        const std::optional<Models::Coach> chosen = step.chosen;
        UIKit::UIView::clearRecordedAnimations();
        ASSERT_TRUE(driver.tap(tap));
        // The choice reaches the view by way of the store, so the test waits for the view's model
        // before it reads the layout.
        ASSERT_TRUE(waitFor([&] { return view->model() && view->model()->chosenCoach == chosen; }, false)) << tap;
        runner.settle();
        EXPECT_EQ(view->actionButton()->isEnabled(), chosen.has_value()) << tap;
        ASSERT_FALSE(UIKit::UIView::recordedAnimations().empty());
        EXPECT_EQ(UIKit::UIView::recordedAnimations().back().duration, 0.3);
        for (auto coach : Models::allCoaches) {
            // An empty `chosen` equals none of the coaches, so after the deselecting tap the loop
            // expects the three cells collapsed.
            const bool selected = chosen == coach;
            EXPECT_EQ(view->cell(coach)->frame().height() > 82, selected) << tap;
            EXPECT_EQ(view->cell(coach)->coachDescription()->alpha(), selected ? 1 : 0) << tap;
        }
        CGFloat total = 0;
        for (auto h : heights()) total += h;
        // The scrollable height has to follow the cells as they grow, always 3 points more than
        // their sum: with none open, 3 × 82 + 3 = 249.
        EXPECT_EQ(view->scrollView()->contentSize().height, total + 3);
    }
    // Continue goes to the chat at its first question.
    ASSERT_TRUE(driver.tap("onboarding.coach.2"));
    // The loop ended with no coach chosen and Continue disabled, so one has to be picked, and the
    // button enabled, before it is tapped.
    ASSERT_TRUE(waitFor([&] { return view->actionButton()->isEnabled(); }));
    EXPECT_EQ(view->actionButton()->UIView::backgroundColor(), Components::styleColor("#7659ff"));
    ASSERT_TRUE(driver.tap("onboarding.continue"));
    ASSERT_TRUE(waitFor([&] { return chat() != nullptr; }));
    EXPECT_EQ(chat()->localState().state, Step::coachSelected);
}

// Scrolls the page to either side of the point where the header passes under the close button, and
// above its top.
TEST_F(OnboardingScreens, BiographyFlipsTheCloseIconWhereTheHeaderEnds) {
    launch(setUpState());
    // The page is built and presented directly on the root, so the test does not depend on the
    // route that normally opens it.
    auto page = std::make_shared<MeetOndessaVC>(app->store, MeetOndessaLS{}, true);
    root()->present(page, false);
    runner.settle();
    auto view = page->modellableView();
    // The picture is compared before the scrolling starts, while the page is at its top.
    expectMatchesReference(*page->view(), "biography", 1);
    EXPECT_EQ(page->preferredStatusBarStyle(), UIKit::UIStatusBarStyle::lightContent);
    const auto closeImage = [&] { return view->closeIcon(); };
    EXPECT_EQ(closeImage(), "buttonsCloseWhiteFull");
    ASSERT_TRUE(view->imageSlider(0)->model());
    EXPECT_TRUE(view->closeButton()->image(UIKit::UIControlState::normal()));
    // The header ends at 285 under the button's centre.
    const CGFloat edge = 285 - view->closeButton()->frame().midY();
    UIKit::UIView::clearRecordedAnimations();
    // Exactly on the edge the white icon stays, and nothing is animated: the switch needs an
    // offset greater than the edge.
    view->scrollView()->setContentOffset({0, edge});
    runner.settle();
    EXPECT_EQ(page->localState().verticalScrollOffset, edge);
    EXPECT_EQ(closeImage(), "buttonsCloseWhiteFull");
    EXPECT_TRUE(UIKit::UIView::recordedAnimations().empty());
    // One point further is enough. The icon and the status bar style change together, with a
    // single transition.
    view->scrollView()->setContentOffset({0, edge + 1});
    runner.settle();
    EXPECT_EQ(closeImage(), "closeAccent");
    ASSERT_EQ(UIKit::UIView::recordedAnimations().size(), 1u);
    EXPECT_EQ(UIKit::UIView::recordedAnimations()[0].kind, UIKit::UIViewAnimationRecord::Kind::transition);
    EXPECT_EQ(UIKit::UIView::recordedAnimations()[0].duration, 0.3);
    EXPECT_EQ(page->preferredStatusBarStyle(), UIKit::UIStatusBarStyle::defaultStyle);
    // Pulling the page down stretches the header from the top.
    view->scrollView()->setContentOffset({0, -40});
    runner.settle();
    EXPECT_EQ(closeImage(), "buttonsCloseWhiteFull");
    // The header's lower edge stays at 285 in the content: it starts at -40 and grows by the same
    // 40, from 285 to 325.
    EXPECT_EQ(view->headerImageView()->frame(), (UIKit::CGRect{0, -40, 375, 325}));
    ASSERT_TRUE(driver.tap("meetOndessa.close"));
    ASSERT_TRUE(waitFor([&] { return !app->recorded->all<ProfileLogic::CloseMeetOndessa>().empty(); }, false));
}

TEST(MeetOndessaPage, ItsSliderPicturesGoWithThePage) {
    // The nine slider pictures are about 25 MB decoded: once the page that
    // shows them is gone, nothing of it may keep them (another page alive
    // shares the same bitmaps, each through a picture of its own).
    std::vector<std::pair<std::weak_ptr<const UIKit::CGImage>, long>> pictures;
    {
        // The inner scope ends the view's life before the counts are compared. What leaves it are
        // weak pointers, which do not keep a picture alive.
        auto view = Sardel::makeView<MeetOndessaView>();
        view->setModel(MeetOndessaVM{});
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(view->imageSlider(i)->model());
            const auto& slider = *view->imageSlider(i)->model();
            for (const auto* cell : {&slider.firstCell, &slider.secondCell, &slider.thirdCell}) {
                ASSERT_TRUE(cell->image && cell->image->cgImage());
                // The count is taken while the page still holds the picture, as the figure to
                // compare with later.
                pictures.emplace_back(cell->image->cgImage(), cell->image->cgImage().use_count());
            }
        }
    }
    // Three sliders with three cells each make nine. Without this check, an early end of the
    // collecting would let the loop below pass on too few pictures.
    ASSERT_EQ(pictures.size(), 9u);
    // Lower, not zero: a bitmap may have other holders, and the page's own share is what has to be
    // gone.
    for (const auto& [picture, holdersWithThePage] : pictures) EXPECT_LT(picture.use_count(), holdersWithThePage);
}

TEST(OnboardingCells, MessageCellHeightLayoutAndMarks) {
    using OnboardingCells::OnboardingMessageCell;
    // No text and an empty text are treated alike: the row shrinks to 0.01 instead of taking the
    // height of an empty bubble.
    EXPECT_EQ(OnboardingMessageCell::height(std::nullopt, 375), 0.01);
    EXPECT_EQ(OnboardingMessageCell::height(std::string(), 375), 0.01);
    const std::string shortText = "Hi", longText(400, 'a');
    EXPECT_EQ(OnboardingMessageCell::height(shortText, 375), 76);
    // The bubble is measured at the width left beside the avatar: 375 - 44 - 26 - 9 - 26 = 270.
    // The 30 is the space the cell adds around the bubble's height.
    EXPECT_DOUBLE_EQ(OnboardingMessageCell::height(longText, 375),
                     30 + Components::MessageBubble::height(longText, std::nullopt, 375 - 44 - 26 - 9 - 26));
    auto user = OnboardingCells::makeChatCell<OnboardingMessageCell>(UIKit::CGRect{0, 0, 375, 100});
    user->setModel(OnboardingCells::OnboardingMessageCellVM{"1990", Models::Coach::thirdCoach, false});
    user->layoutIfNeeded();
    // A user's message hides the avatar through its alpha alone; the frame stays, so the same cell
    // can show a coach's message next.
    EXPECT_EQ(user->coachImage()->alpha(), 0);
    EXPECT_EQ(user->coachImage()->frame(), (UIKit::CGRect{26, 10, 44, 44}));
    // The user's bubble takes the avatar's space as well: 375 - 26 - 9 = 340 wide, and 100 - 10 =
    // 90 high.
    EXPECT_EQ(user->textBubble()->frame(), (UIKit::CGRect{9, 10, 375 - 26 - 9, 90}));
    // The number passed in ends up in both identifiers and so tells the rows apart in a
    // transition. Clearing has to empty both, or the cell would keep the marks of an earlier row.
    user->setupTransitionIdentifiers(3);
    EXPECT_EQ(Prestal::id(*user->coachImage()), "prestal:onboarding_cell_avatar_3");
    EXPECT_EQ(Prestal::id(*user->textBubble()->container()), "prestal:onboarding_cell_cell_container_3");
    user->clearTransitionIdentifiers();
    EXPECT_EQ(Prestal::id(*user->coachImage()), "");
    EXPECT_EQ(Prestal::id(*user->textBubble()->container()), "");
    int taps = 0;
    // This first tap comes before a handler is set and has to pass without effect, so only the
    // second one is counted.
    user->didTapCell();
    user->userDidTapCell = [&] { ++taps; };
    user->didTapCell();
    EXPECT_EQ(taps, 1);
}

// Checks both list directions with one loop, as they share the cell but differ in height, in the
// right margin and in how the options follow each other.
TEST(OnboardingCells, OptionListsReadFromTheRight) {
    using Direction = UIKit::UICollectionViewScrollDirection;
    EXPECT_EQ(OnboardingCells::OnboardingSelectionCell::height(Direction::vertical), 133);
    EXPECT_EQ(OnboardingCells::OnboardingSelectionCell::height(Direction::horizontal), 64);
    struct Case {
        Direction direction;
        std::vector<std::string> options;
    };
    for (const auto& c : {Case{Direction::vertical, {"I'm female", "I'm male"}}, Case{Direction::horizontal, {"15'", "30'", "60'"}}}) {
        auto cell = OnboardingCells::makeChatCell<OnboardingCells::OnboardingSelectionCell>(
            UIKit::CGRect{0, 0, 375, OnboardingCells::OnboardingSelectionCell::height(c.direction)}, c.direction);
        cell->setModel(OnboardingCells::OnboardingSelectionCellVM{c.options, std::nullopt});
        cell->layoutIfNeeded();
        // The collection view places its boxes in its own layout pass; before that, `cellForItem`
        // may have no box to return.
        cell->collectionView()->layoutIfNeeded();
        std::vector<UIKit::CGRect> frames;
        for (long i = 0; i < long(c.options.size()); ++i) {
            auto box = cell->collectionView()->cellForItem({0, i});
            ASSERT_TRUE(box) << i;
            frames.push_back(box->frame());
        }
        if (c.direction == Direction::vertical) {
            // In the vertical list the boxes share the right edge at 349, and the second lies
            // below the first.
            EXPECT_DOUBLE_EQ(frames[0].maxX(), 375 - 26);
            EXPECT_DOUBLE_EQ(frames[1].maxX(), 375 - 26);
            EXPECT_GT(frames[1].minY(), frames[0].maxY());
        } else {
            // The horizontal list has a wider margin, with the first box ending at 339 and the
            // later ones following to its left, so the order on screen runs opposite to the
            // indices.
            EXPECT_DOUBLE_EQ(frames[0].maxX(), 375 - 36) << "the first option is rightmost";
            EXPECT_LT(frames[1].maxX(), frames[0].minX());
            EXPECT_LT(frames[2].maxX(), frames[1].minX());
            EXPECT_EQ(frames[0].minY(), frames[2].minY());
        }
        std::vector<long> reported;
        cell->userDidSelectCell = [&](const UIKit::IndexPath& path) { reported.push_back(path.item); };
        // Calls the selection method directly with the second option; the handler has to receive
        // that same index once.
        cell->didSelectItemAt(*cell->collectionView(), {0, 1});
        EXPECT_EQ(reported, (std::vector<long>{1}));
        // After reporting, the collection keeps no selection of its own, so the mark on an option
        // has to come from the cell's model.
        EXPECT_TRUE(cell->collectionView()->indexPathsForSelectedItems().empty());
    }
}

TEST(OnboardingCells, ExperienceCardsKeepToTheRightAndTheChosenCourseCardIsSmall) {
    // A card is 52 points narrower than its collection, which stops growing at 408: 320 gives 268,
    // 375 gives 323, and 768 gives 408 - 52 = 356.
    for (auto [width, card] : std::initializer_list<std::pair<CGFloat, CGFloat>>{{320, 268}, {375, 323}, {768, 356}}) {
        auto cell = OnboardingCells::makeChatCell<OnboardingCells::OnboardingSelectExperienceCell>(
            UIKit::CGRect{0, 0, width, OnboardingCells::OnboardingSelectExperienceCell::cellHeight});
        cell->setModel(OnboardingCells::OnboardingSelectExperienceCellVM{Models::UserLevel::intermediate});
        cell->layoutIfNeeded();
        cell->collectionView()->layoutIfNeeded();
        const auto collection = cell->collectionView()->frame();
        EXPECT_EQ(collection.width(), std::min<CGFloat>(width, 408)) << width;
        // On a wide screen the limited collection keeps to the right: at 768 it starts at 360.
        EXPECT_EQ(collection.maxX(), width) << width;
        // Item 1 is the intermediate level given to the model, so it is the card expected to be
        // marked.
        auto middle = std::dynamic_pointer_cast<OnboardingCells::OnboardingExperienceCell>(cell->collectionView()->cellForItem({0, 1}));
        ASSERT_TRUE(middle);
        EXPECT_EQ(middle->frame().width(), card) << width;
        EXPECT_EQ(middle->frame().height(), 110);
        EXPECT_TRUE(middle->model()->isSelected);
        EXPECT_EQ(middle->container()->backgroundColor(), Components::styleColor("5998ff").withAlphaComponent(0.3));
        auto other = std::dynamic_pointer_cast<OnboardingCells::OnboardingExperienceCell>(cell->collectionView()->cellForItem({0, 0}));
        ASSERT_TRUE(other);
        // Once a level is chosen, the others are not merely unselected but carry a state of their
        // own, which sets them back.
        EXPECT_TRUE(other->model()->isUnhighlighted);
    }
    // The chosen card on a phone: 160 / 340 of a 220 × 340 card, 26 from the right.
    auto chosen = OnboardingCells::makeChatCell<OnboardingCells::OnboardingSelectedCourseCell>(UIKit::CGRect{0, 0, 375, 186});
    // The card gets its scaled frame during layout, so this has to run before the frame is read.
    chosen->layoutIfNeeded();
    const auto shown = chosen->selectedCourse()->frame();
    // Scaling leaves rounding errors, hence the tolerances. The height is 340 × 160 / 340 = 160,
    // which leaves 26 of the cell's 186 points free below the card.
    EXPECT_NEAR(shown.height(), 160, 1e-9);
    // The width shrinks by the same factor as the height, so the card keeps its proportions: 220 ×
    // 160 / 340 is about 103.5.
    EXPECT_NEAR(shown.width(), 340 * CoursePicker::cardProportion * 160 / 340, 1e-6);
    EXPECT_NEAR(shown.maxX(), 375 - 26, 1e-9);
    EXPECT_NEAR(shown.minY(), 0, 1e-9);
}
