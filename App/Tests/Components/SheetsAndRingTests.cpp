/*
 * Drives a pan-to-dismiss delegate and a progress ring through their state changes and checks
 * frames, alpha, recorded animations and layer paths. The pan tests feed began, changed and ended
 * events by hand, so each one fixes the order in which the delegate saves a frame, moves its
 * containers and then closes or springs back. Recorded animations are static state of UIView,
 * which is why tests that count them clear them first. The ring tests compare display counts
 * against a baseline and finish with a reference picture.
 */
#include "App/Shared/Components/PanDismisserDelegate.hpp"
#include "App/Shared/Components/ProgressIndicatorView.hpp"
#include "Platform/UIKit/Tests/ReferencePicture.hpp"

#include <gtest/gtest.h>

using namespace Components;

using State = UIKit::UIGestureRecognizer::State;

namespace {

// The card and the shade start with different frames, 212 and 600 high against 200 and 612, so a
// test can tell whether the shade took over the card's frame or merely moved by the same distance.
struct Sheet {
    std::shared_ptr<UIKit::UIView> root = std::make_shared<UIKit::UIView>(UIKit::CGRect{0, 0, 375, 812});
    std::shared_ptr<UIKit::UIView> background = std::make_shared<UIKit::UIView>(UIKit::CGRect{0, 0, 375, 812});
    std::shared_ptr<UIKit::UIView> card = std::make_shared<UIKit::UIView>(UIKit::CGRect{0, 212, 375, 600});
    std::shared_ptr<UIKit::UIView> shade = std::make_shared<UIKit::UIView>(UIKit::CGRect{0, 200, 375, 612});
    int closes = 0;
    std::shared_ptr<PanDismisserDelegate> dismisser;

    Sheet() {
        root->addSubview(background);
        root->addSubview(shade);
        root->addSubview(card);
        // The order of the vector matters: the card comes first and is the container the others
        // follow. The callback captures this, so a Sheet must stay at the address where it was
        // built.
        dismisser = std::make_shared<PanDismisserDelegate>(std::vector{card, shade}, background, [this] { ++closes; });
    }
};

} // namespace

TEST(PanDismisserDelegate, ClosesPastHalfTheHeightOrOnAFastFlickElseSpringsBack) {
    struct Case {
        double pull, velocity;
        bool closes;
    };
    // The card is 600 high, so half is 300: a pull of 301 closes and exactly 300 does not. With a
    // pull of 40 only speed can close, and 2000 is not enough while 2500 is. The upward pull of
    // -80 must not move the card at all.
    for (auto [pull, velocity, closes] : std::initializer_list<Case>{
             {301, 100, true}, {300, 100, false}, {40, 2500, true}, {40, 2000, false}, {-80, 0, false}}) {
        Sheet sheet;
        UIKit::UIView::clearRecordedAnimations();
        sheet.dismisser->handlePan(State::began, 0, 0);
        sheet.dismisser->handlePan(State::changed, pull, velocity);
        const double moved = std::max(pull, 0.0);
        EXPECT_EQ(sheet.card->frame().origin.y, 212 + moved) << pull;
        EXPECT_EQ(sheet.shade->frame(), (UIKit::CGRect{0, 212 + moved, 375, 600})) << "containers follow the first";
        // The background fades with the share of the card's height pulled: 300 of 600 leaves an
        // alpha of 0.5.
        EXPECT_DOUBLE_EQ(sheet.background->alpha(), 1 - moved / 600) << pull;
        sheet.dismisser->handlePan(State::ended, pull, velocity);
        EXPECT_EQ(sheet.closes, closes ? 1 : 0) << pull << " " << velocity;
        // The saved frame is dropped at the end of the gesture whether the sheet closes or not, so
        // the next pan cannot start from an old position.
        EXPECT_FALSE(sheet.dismisser->originalContainerFrame());
        if (closes) {
            EXPECT_EQ(sheet.card->frame().origin.y, 212 + moved) << "a closing sheet stays where it was left";
            EXPECT_TRUE(UIKit::UIView::recordedAnimations().empty());
        } else {
            ASSERT_EQ(UIKit::UIView::recordedAnimations().size(), 1u);
            EXPECT_EQ(UIKit::UIView::recordedAnimations()[0].duration, 0.3);
            EXPECT_EQ(sheet.card->frame(), (UIKit::CGRect{0, 212, 375, 600}));
            EXPECT_EQ(sheet.shade->frame(), (UIKit::CGRect{0, 212, 375, 600}));
            EXPECT_EQ(sheet.background->alpha(), 1);
        }
    }
}

TEST(PanDismisserDelegate, WithoutABeganEventMovesFromTheCurrentFrameAndAnimatesNothingBack) {
    Sheet sheet;
    UIKit::UIView::clearRecordedAnimations();
    sheet.dismisser->handlePan(State::changed, 50, 0);
    EXPECT_EQ(sheet.card->frame().origin.y, 262);
    // With no saved frame the translation adds to wherever the card is now: 212 + 50 = 262, then
    // 262 + 60 = 322.
    sheet.dismisser->handlePan(State::changed, 60, 0);
    EXPECT_EQ(sheet.card->frame().origin.y, 322) << "each change starts from the frame then";
    sheet.dismisser->handlePan(State::ended, 60, 0);
    EXPECT_EQ(sheet.closes, 0);
    // A pull of 60 is too short to close, and without a saved frame there is nothing to spring
    // back to, so no animation is recorded.
    EXPECT_TRUE(UIKit::UIView::recordedAnimations().empty());
}

TEST(PanDismisserDelegate, SkipsReleasedContainersAndIgnoresAGoneFirstOne) {
    Sheet sheet;
    // The superview owns the shade too, so both references must go before the delegate sees it as
    // released.
    sheet.shade->removeFromSuperview();
    sheet.shade.reset();
    sheet.dismisser->handlePan(State::began, 0, 0);
    sheet.dismisser->handlePan(State::changed, 100, 0);
    EXPECT_EQ(sheet.card->frame().origin.y, 312);

    Sheet gone;
    gone.card->removeFromSuperview();
    gone.card.reset();
    gone.dismisser->handlePan(State::began, 0, 0);
    gone.dismisser->handlePan(State::changed, 100, 0);
    // Either value would close a sheet whose card still existed, 400 being past 300 and 3000 past
    // 2500. With the first container gone, nothing closes, moves or fades.
    gone.dismisser->handlePan(State::ended, 400, 3000);
    EXPECT_EQ(gone.closes, 0);
    EXPECT_EQ(gone.shade->frame().origin.y, 200);
    EXPECT_EQ(gone.background->alpha(), 1);
}

TEST(PanDismisserDelegate, IsTheTargetOfAPanRecogniser) {
    Sheet sheet;
    EXPECT_TRUE(sheet.dismisser->respondsTo("userDidPan:"));
    auto pan = std::make_shared<UIKit::UIPanGestureRecognizer>(sheet.dismisser, "userDidPan:");
    EXPECT_TRUE(sheet.dismisser->perform("userDidPan:", pan));
    EXPECT_FALSE(sheet.dismisser->originalContainerFrame()) << "a possible gesture changes nothing";
}

TEST(ProgressIndicatorView, DrawsAnOutlineAndASliceAndRedrawsOnlyOnChange) {
    auto ring = Sardel::makeView<ProgressIndicatorView>(UIKit::CGRect{0, 0, 40, 40});
    ring->layoutIfNeeded();
    // The baseline is taken after the first layout, so the later counts measure only redraws
    // caused by setModel.
    const int start = ring->displayCount();
    EXPECT_FALSE(ring->sliceLayer().path);

    ring->setModel(ProgressIndicatorVM{0.5});
    ring->layoutIfNeeded();
    EXPECT_EQ(ring->displayCount(), start + 1);
    ASSERT_TRUE(ring->ringLayer().path && ring->sliceLayer().path);
    EXPECT_EQ(ring->ringLayer().lineWidth, 1.25);
    // The outline is inset by its line width on each side: 40 - 2 × 1.25 = 37.5.
    EXPECT_EQ(ring->ringLayer().path->bounds(), (UIKit::CGRect{1.25, 1.25, 37.5, 37.5}));
    // Half a disc: the right half is filled, the left is not.
    EXPECT_TRUE(ring->sliceLayer().path->contains({30, 20}));
    EXPECT_TRUE(ring->sliceLayer().path->contains({25, 35}));
    EXPECT_FALSE(ring->sliceLayer().path->contains({10, 20}));

    ring->setModel(ProgressIndicatorVM{0.5});
    ring->layoutIfNeeded();
    EXPECT_EQ(ring->displayCount(), start + 1) << "an equal progress does not redraw";
    ring->setModel(ProgressIndicatorVM{0.25});
    ring->layoutIfNeeded();
    EXPECT_EQ(ring->displayCount(), start + 2);
    // A quarter starts at the top and runs clockwise, so the upper right is filled and the lower
    // right, still filled at one half, is now empty.
    EXPECT_TRUE(ring->sliceLayer().path->contains({30, 12}));
    EXPECT_FALSE(ring->sliceLayer().path->contains({30, 30}));
    // Clearing the model counts as a change: it redraws once more and removes the slice.
    ring->setModel(std::nullopt);
    ring->layoutIfNeeded();
    EXPECT_EQ(ring->displayCount(), start + 3);
    EXPECT_FALSE(ring->sliceLayer().path);
}

TEST(ProgressIndicatorView, MatchesItsReferencePicture) {
    auto host = std::make_shared<UIKit::UIView>(UIKit::CGRect{0, 0, 200, 50});
    host->setBackgroundColor(UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1));
    double x = 5;
    // Rings 40 wide at a step of 50 start at 5, 55, 105 and 155, which fills the 200 wide host
    // with a margin of 5 at both ends.
    for (double progress : {0.0, 0.25, 0.5, 1.0}) {
        auto ring = Sardel::makeView<ProgressIndicatorView>(UIKit::CGRect{x, 5, 40, 40});
        ring->setModel(ProgressIndicatorVM{progress});
        host->addSubview(ring);
        x += 50;
    }
    expectMatchesReference(*host, "progress-rings");
}
