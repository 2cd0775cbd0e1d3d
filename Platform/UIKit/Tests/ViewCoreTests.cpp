/*
 * Checks what views share below the controls: hit testing, conversion of coordinates, safe areas,
 * layout passes, layers and animations. Many of the tests build a small tree and then walk a table
 * of cases, each row giving an input and the expected result. Safe area and layout tests change
 * something, call layoutIfNeeded on the window and then read insets or recorded callbacks, as
 * callbacks come with that pass. Pictures are rendered at scale 1 and sampled by pixel. Animation
 * tests hold the main clock still and advance it; the list of recorded animations is shared, so
 * they clear it before counting.
 */
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Dispatch/MainLoop.hpp"
#include "Platform/UIKit/Drawing/CALayer.hpp"
#include "Platform/UIKit/Views/UIViewAnimation.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/PhoneEmulator/UIViewRenderer.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace UIKit;

namespace {

std::shared_ptr<UIView> makeView(CGRect frame, std::string identifier) {
    auto view = std::make_shared<UIView>(frame);
    view->setAccessibilityIdentifier(std::move(identifier));
    return view;
}

// A point that hits nothing gives a null view, which becomes "none" here, so a miss can stand in
// the same table as the hits.
std::string hitIdentifier(UIView& root, CGPoint point) {
    auto hit = root.hitTest(point, nullptr);
    return hit ? hit->accessibilityIdentifier() : "none";
}

// A view that claims points around it, as a header in full screen does.
struct GreedyView : UIView {
    using UIView::UIView;
    // A negative inset widens the bounds by 40 on each side. The view placed at 300,700 with size
    // 10 by 10 thus claims 260 to 350 across and 660 to 750 down, which includes the point
    // 340,740.
    bool pointInside(CGPoint point, const UIEvent*) const override { return bounds().insetBy(-40, -40).contains(point); }
};

// Keeps the clock on manual time for as long as the object lives. The destructor also runs when a
// failed assertion leaves the test early, so real time comes back in that case too.
struct ManualClock {
    ManualClock() { Dispatch::MainClock::useManualTime(); }
    ~ManualClock() { Dispatch::MainClock::useRealTime(); }
};

} // namespace

TEST(HitTesting, FollowsTransformsClippingAndFlags) {
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    window->makeKeyAndVisible();
    auto root = makeView(CGRect(0, 0, 390, 844), "root");
    window->addSubview(root);

    auto clip = makeView(CGRect(20, 20, 100, 100), "clip");
    clip->setClipsToBounds(true);
    // Laid out at 100 to 200 in the window, while its clipping parent ends at 120. So 110,110 hits
    // it and 150,150 does not.
    clip->addSubview(makeView(CGRect(80, 80, 100, 100), "overflow"));
    root->addSubview(clip);
    auto open = makeView(CGRect(200, 20, 100, 100), "open");
    open->addSubview(makeView(CGRect(80, 80, 100, 100), "openOverflow"));
    root->addSubview(open);

    auto scaled = makeView(CGRect(100, 300, 100, 100), "scaled");
    // Scaling works about the centre at 150,350, so the view covers 50 to 250 across and 250 to
    // 450 down. Its 10 by 10 corner child covers 50 to 70 and 250 to 270, which is where 55,255
    // falls.
    scaled->setTransform(CGAffineTransform::scale(2, 2));
    scaled->addSubview(makeView(CGRect(0, 0, 10, 10), "scaledCorner"));
    root->addSubview(scaled);
    auto moved = makeView(CGRect(200, 300, 100, 100), "moved");
    // Moves the view to 250 to 350 across. The point 210,310 lies in its untranslated frame and
    // must go to the scaled view beneath it.
    moved->setTransform(CGAffineTransform::translation(50, 0));
    root->addSubview(moved);

    // The pairs from here on share a frame, with the second lying on top. A hit on the lower one
    // proves that the upper one was passed over.
    root->addSubview(makeView(CGRect(200, 600, 100, 100), "under"));
    auto hidden = makeView(CGRect(200, 600, 100, 100), "hidden");
    hidden->setHidden(true);
    root->addSubview(hidden);
    root->addSubview(makeView(CGRect(20, 600, 100, 100), "behind"));
    auto inert = makeView(CGRect(20, 600, 100, 100), "inert");
    inert->setUserInteractionEnabled(false);
    root->addSubview(inert);
    root->addSubview(makeView(CGRect(20, 720, 100, 50), "q"));
    auto clear = makeView(CGRect(20, 720, 100, 50), "clear");
    clear->setAlpha(0);
    root->addSubview(clear);
    auto greedy = std::make_shared<GreedyView>(CGRect(300, 700, 10, 10));
    greedy->setAccessibilityIdentifier("greedy");
    root->addSubview(greedy);

    struct Case {
        CGPoint point;
        const char* expected;
    };
    for (auto [point, expected] : std::initializer_list<Case>{
             {{30, 30}, "clip"},
             {{110, 110}, "overflow"},      // inside the clipped parent and the child
             {{150, 150}, "root"},          // the child's part outside its parent's bounds
             {{290, 110}, "openOverflow"},
             {{350, 150}, "root"},          // outside the bounds even without clipping
             {{55, 255}, "scaledCorner"},   // the child of a view scaled around its centre
             {{245, 445}, "scaled"},
             {{210, 310}, "scaled"},        // where the translated view would be untranslated
             {{345, 395}, "moved"},
             {{250, 650}, "under"},         // hidden views take no touches
             {{70, 650}, "behind"},         // nor views with interaction off
             {{70, 745}, "q"},              // nor transparent ones
             {{340, 740}, "greedy"},        // a view may claim points outside itself
             {{-5, 10}, "none"},
         })
        EXPECT_EQ(hitIdentifier(*window, point), expected) << point.x << "," << point.y;
}

TEST(Coordinates, ConvertThroughTransformsBothWays) {
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    auto a = makeView(CGRect(100, 300, 100, 100), "a");
    // About the centre 150,350 a scale of 2 puts the top left corner at 50,250. A point in inner
    // is therefore at 50 + 2 * (10 + x), which makes its origin 70,270 in the window.
    a->setTransform(CGAffineTransform::scale(2, 2));
    auto inner = makeView(CGRect(10, 10, 20, 20), "inner");
    a->addSubview(inner);
    auto b = makeView(CGRect(10, 20, 50, 50), "b");
    // The size stays as it was, so the frame stays at 10,20 while the inner coordinates now start
    // at 5,5. The window point 70,270 becomes 70 - 10 + 5 = 65 and 270 - 20 + 5 = 255 in this
    // view.
    b->setBounds(CGRect(5, 5, 50, 50));
    window->addSubview(a);
    window->addSubview(b);

    struct Case {
        const UIView* from;
        CGPoint point;
        const UIView* to;
        CGPoint expected;
    };
    for (auto c : std::initializer_list<Case>{
             {inner.get(), {0, 0}, nullptr, {70, 270}},
             {inner.get(), {5, 5}, window.get(), {80, 280}},
             {nullptr, {80, 280}, inner.get(), {5, 5}},
             {b.get(), {5, 5}, nullptr, {10, 20}},  // the bounds' origin is the top left corner
             {inner.get(), {0, 0}, b.get(), {65, 255}},
         }) {
        // A null view stands for window coordinates. With no view to convert from, the call is
        // made on the target instead, so a row may leave out one of the two views but not both.
        CGPoint got = c.from ? c.from->convert(c.point, c.to) : c.to->convertFrom(c.point, nullptr);
        // Going back through a scale divides, so the results are compared with a small tolerance
        // and not for equality.
        EXPECT_NEAR(got.x, c.expected.x, 1e-9) << c.point.x << "," << c.point.y;
        EXPECT_NEAR(got.y, c.expected.y, 1e-9) << c.point.x << "," << c.point.y;
    }
    EXPECT_EQ(inner->convert(inner->bounds(), nullptr), CGRect(70, 270, 40, 40));
    // The frame of a transformed view is the rectangle it covers after the transform, here twice
    // the size of its bounds about the same centre.
    EXPECT_EQ(a->frame(), CGRect(50, 250, 200, 200));
}

TEST(SafeArea, FollowsTheScreenAndTheControllersAdditions) {
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    window->setScreenSafeAreaInsets({47, 0, 34, 0});
    auto controller = std::make_shared<UIViewController>();
    // Added to what the controller's view gets from the window: 34 + 8 = 42 at the bottom.
    controller->setAdditionalSafeAreaInsets({0, 0, 8, 0});
    window->setRootViewController(controller);
    auto full = makeView(CGRect(0, 0, 390, 844), "full");
    controller->view()->addSubview(full);
    auto top = makeView(CGRect(0, 0, 390, 100), "top");
    auto middle = makeView(CGRect(0, 100, 390, 600), "middle");
    auto bottom = makeView(CGRect(0, 800, 390, 44), "bottom");
    auto side = makeView(CGRect(0, 0, 390, 844), "side");
    // Added to the window directly and not to the controller's view, so the controller's
    // additional 8 points do not reach them.
    for (auto& v : {top, middle, bottom, side}) window->addSubview(v);
    // The centre lies 20 right of the window's, so the view runs from 20 to 410 and its right edge
    // is 20 beyond the window. That part counts as unsafe and gives the right inset.
    side->setCenter({195 + 20, 422});

    struct Case {
        std::shared_ptr<UIView> view;
        UIEdgeInsets expected;
    };
    // An inset is the part of a view that reaches into the unsafe margins. The safe area runs from
    // 47 to 810: middle, at 100 to 700, lies inside it, while bottom, at 800 to 844, overlaps the
    // lower margin by 34.
    for (auto c : std::initializer_list<Case>{
             {window, {47, 0, 34, 0}},
             {controller->view(), {47, 0, 42, 0}},  // 8 more at the bottom
             {full, {47, 0, 42, 0}},                // inherited by the controller's subtree
             {top, {47, 0, 0, 0}},
             {middle, {0, 0, 0, 0}},
             {bottom, {0, 0, 34, 0}},
             {side, {47, 0, 34, 20}},               // pushed 20 past the right edge
         })
        EXPECT_EQ(c.view->safeAreaInsets(), c.expected) << c.view->accessibilityIdentifier();
}

TEST(SafeArea, IsThatOfTheLaidOutViewsWhateverTheirTransforms) {
    // A view slid, scaled or turned by its transform (an animation, say) and
    // the views inside it keep the insets of where they are laid out.
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    window->setScreenSafeAreaInsets({47, 0, 34, 0});
    // Laid out at 444 to 844, it touches just the lower margin. The buttons inside end at 444 +
    // 400 = 844 as well, hence the same insets for both.
    auto banner = makeView(CGRect(0, 444, 390, 400), "banner");
    auto buttons = makeView(CGRect(0, 300, 390, 100), "buttons");
    window->addSubview(banner);
    banner->addSubview(buttons);
    window->layoutIfNeeded();
    const UIEdgeInsets laidOut{0, 0, 34, 0};
    ASSERT_EQ(banner->safeAreaInsets(), laidOut);
    ASSERT_EQ(buttons->safeAreaInsets(), laidOut);

    struct Case {
        const char* what;
        CGAffineTransform transform;
    };
    // These transforms would show up if they counted. Slid 400 up, the banner covers 44 to 444 and
    // would get a top inset of 3 and none at the bottom.
    for (const auto& c : std::initializer_list<Case>{
             {"slid 200 down", CGAffineTransform::translation(0, 200)},
             {"slid 400 up", CGAffineTransform::translation(0, -400)},
             {"scaled to half", CGAffineTransform::scale(0.5, 0.5)},
             {"turned a quarter", CGAffineTransform::rotation(M_PI / 2)},
         }) {
        // Replaces the transform of the row before, so the rows do not add up.
        banner->setTransform(c.transform);
        window->layoutIfNeeded();
        EXPECT_EQ(banner->safeAreaInsets(), laidOut) << c.what;
        EXPECT_EQ(buttons->safeAreaInsets(), laidOut) << c.what;
    }
}

TEST(SafeArea, LayoutPassReportsTheSameInsetsAsTheViewDeepInAMovedTree) {
    // A leaf under a scrolled and a scaled container hears of a change in
    // the layout pass exactly when its own insets changed, and then sees them.
    struct Leaf : UIView {
        std::vector<UIEdgeInsets> heard;
        // Notes the insets as they are during the callback, so that the test can tell whether the
        // new values are already in place when the view hears of the change.
        void safeAreaInsetsDidChange() override { heard.push_back(safeAreaInsets()); }
    };
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    window->setScreenSafeAreaInsets({47, 0, 34, 0});
    auto scroller = makeView(CGRect(0, 0, 390, 844), "scroller");
    auto scaled = makeView(CGRect(0, 0, 390, 400), "scaled");
    auto leaf = std::make_shared<Leaf>();
    leaf->setFrame(CGRect(0, 0, 390, 100));
    window->addSubview(scroller);
    scroller->addSubview(scaled);
    scaled->addSubview(leaf);
    window->layoutIfNeeded();
    ASSERT_EQ(leaf->safeAreaInsets(), (UIEdgeInsets{47, 0, 0, 0}));

    // The flag serves for two expectations: whether the callback came, and whether the insets
    // differ from those before the step.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool heard;
    };
    // The steps build on one another and their order matters: the scroll position and the scale
    // stay in force for the rows that follow. Setting the bounds' origin to 20 lays the content 20
    // higher, with the leaf at -20 in the window.
    for (const auto& step : std::initializer_list<Step>{
             {"scrolled 20 down", [&] { scroller->setBounds(CGRect(0, 20, 390, 844)); }, true},
             {"nothing moved", [] {}, false},
             {"scrolled past the top bar", [&] { scroller->setBounds(CGRect(0, 200, 390, 844)); }, true},
             {"scaled up about the centre: laid out where it was", [&] { scaled->setTransform(CGAffineTransform::scale(2, 2)); }, false},
             {"moved down by its frame", [&] { scaled->setFrame(CGRect(0, 30, 390, 400)); }, true},
             {"scrolled back", [&] { scroller->setBounds(CGRect(0, 0, 390, 844)); }, true},
         }) {
        UIEdgeInsets before = leaf->safeAreaInsets();
        // The list grows over the whole table, so a step is judged by whether entries were added
        // after this point.
        std::size_t heard = leaf->heard.size();
        step.change();
        window->layoutIfNeeded();
        EXPECT_EQ(leaf->heard.size() > heard, step.heard) << step.what;
        EXPECT_EQ(leaf->safeAreaInsets() != before, step.heard) << step.what;
        if (leaf->heard.size() > heard) {
            EXPECT_EQ(leaf->heard.back(), leaf->safeAreaInsets()) << step.what;
        }
    }
}

TEST(Layout, PassCallsControllerHooksAroundLayoutSubviewsOnlyWhenNeeded) {
    // Static because the member functions of the local types below cannot use an automatic
    // variable of the test. It therefore outlives a run and is emptied first.
    static std::vector<std::string> events;
    events.clear();
    struct View : UIView {
        void layoutSubviews() override { events.push_back("layoutSubviews"); }
        void safeAreaInsetsDidChange() override { events.push_back("safeArea"); }
        CGSize sizeThatFits(CGSize) const override { return {120, 30}; }
    };
    struct Controller : UIViewController {
        std::shared_ptr<UIView> loadView() override { return std::make_shared<View>(); }
        void viewWillLayoutSubviews() override { events.push_back("willLayout"); }
        void viewDidLayoutSubviews() override { events.push_back("didLayout"); }
    };
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    auto controller = std::make_shared<Controller>();
    window->setRootViewController(controller);
    window->layoutIfNeeded();
    // The controller's hooks enclose the view's own layoutSubviews, so the first can prepare for
    // it and the last can rely on its result.
    EXPECT_EQ(events, (std::vector<std::string>{"willLayout", "layoutSubviews", "didLayout"}));

    events.clear();
    window->layoutIfNeeded();
    controller->view()->setFrame(window->bounds());  // same size: nothing to do
    window->layoutIfNeeded();
    EXPECT_TRUE(events.empty());

    window->setScreenSafeAreaInsets({47, 0, 34, 0});
    window->layoutIfNeeded();
    // A change of the insets is enough to ask for layout, without any change of size. The view
    // hears of it first, so its layoutSubviews already works with the new insets.
    EXPECT_EQ(events, (std::vector<std::string>{"safeArea", "willLayout", "layoutSubviews", "didLayout"}));

    auto sized = std::make_shared<View>();
    sized->setFrame(CGRect(10, 10, 0, 0));
    // Takes the size from sizeThatFits, here a fixed 120 by 30, and keeps the origin of a view
    // that had no size before.
    sized->sizeToFit();
    EXPECT_EQ(sized->frame(), CGRect(10, 10, 120, 30));
}

TEST(Layers, BordersCornersMasksAndShadowsReachThePicture) {
    auto view = std::make_shared<UIView>(CGRect(0, 0, 100, 100));
    view->setBackgroundColor(UIColor::red());
    view->layer().cornerRadius = 20;
    // At scale 1 a point is one pixel, so the coordinates in the table below can be read as points
    // of the view.
    auto rounded = UIViewRenderer::render(*view, 1);

    auto bordered = std::make_shared<UIView>(CGRect(0, 0, 100, 100));
    bordered->setBackgroundColor(UIColor::red());
    bordered->layer().borderWidth = 4;
    bordered->layer().borderColor = UIColor::blue();
    auto border = UIViewRenderer::render(*bordered, 1);

    auto masked = std::make_shared<UIView>(CGRect(0, 0, 100, 100));
    masked->setBackgroundColor(UIColor::red());
    auto mask = std::make_shared<CAShapeLayer>();
    // Rounds the top left corner and leaves the others square, which is why the table samples both
    // upper corners: 3,3 is cut away and 97,3 still shows red.
    mask->path = UIBezierPath::roundedRect(CGRect(0, 0, 100, 100), UIRectCorner::topLeft(), {40, 40});
    masked->layer().mask = mask;
    auto maskedPicture = UIViewRenderer::render(*masked, 1);

    auto holder = std::make_shared<UIView>(CGRect(0, 0, 100, 100));
    auto shadowed = std::make_shared<UIView>(CGRect(20, 20, 60, 60));
    shadowed->setBackgroundColor(UIColor::white());
    shadowed->layer().shadowColor = UIColor::black();
    shadowed->layer().shadowOpacity = 1;
    // The view covers 20 to 80 and its shadow is shifted to 26 to 86. The sample at y = 83 lies
    // below the view but in the shadow; y = 15 is 11 above the shadow's edge, beyond the reach of
    // the blur. The view is white, so black can come from the shadow alone.
    shadowed->layer().shadowOffset = {0, 6};
    shadowed->layer().shadowRadius = 4;
    holder->addSubview(shadowed);
    auto shadow = UIViewRenderer::render(*holder, 1);

    auto sublayered = std::make_shared<UIView>(CGRect(0, 0, 100, 100));
    auto sub = std::make_shared<CALayer>();
    sub->frame = CGRect(50, 50, 50, 50);
    sub->backgroundColor = UIColor::green();
    sublayered->layer().addSublayer(sub);
    auto withSublayer = UIViewRenderer::render(*sublayered, 1);

    // A bordered subview (and a bordered sublayer) filling a rounded, clipping
    // parent: the parent's clip cuts the corners of both borders.
    auto clipping = std::make_shared<UIView>(CGRect(0, 0, 100, 100));
    clipping->setBackgroundColor(UIColor::white());
    clipping->layer().cornerRadius = 20;
    clipping->setClipsToBounds(true);
    // Fills the lower half while the bordered layer below fills the upper one. Each border thus
    // meets two rounded corners of the parent and can be sampled on its own.
    auto edged = std::make_shared<UIView>(CGRect(0, 50, 100, 50));
    edged->layer().borderWidth = 2;
    edged->layer().borderColor = UIColor::blue();
    clipping->addSubview(edged);
    auto edgedLayer = std::make_shared<CALayer>();
    edgedLayer->frame = CGRect(0, 0, 100, 50);
    edgedLayer->borderWidth = 2;
    edgedLayer->borderColor = UIColor::green();
    clipping->layer().addSublayer(edgedLayer);
    auto clipped = UIViewRenderer::render(*clipping, 1);

    using P = CGImage::Pixel;
    struct Case {
        const char* what;
        std::shared_ptr<const CGImage> picture;
        int x, y;
        P expected;
    };
    for (auto c : std::initializer_list<Case>{
             {"rounded corner", rounded, 1, 1, P{0, 0, 0, 0}},
             {"rounded middle", rounded, 50, 50, P{255, 0, 0, 255}},
             {"border", border, 50, 1, P{0, 0, 255, 255}},
             {"inside border", border, 50, 10, P{255, 0, 0, 255}},
             {"masked corner", maskedPicture, 3, 3, P{0, 0, 0, 0}},
             {"unmasked corner", maskedPicture, 97, 3, P{255, 0, 0, 255}},
             {"shadow below", shadow, 50, 83, P{0, 0, 0, 255}},
             {"no shadow above", shadow, 50, 15, P{0, 0, 0, 0}},
             {"sublayer", withSublayer, 75, 75, P{0, 255, 0, 255}},
             {"outside sublayer", withSublayer, 25, 25, P{0, 0, 0, 0}},
             {"subview border under the parent's corner", clipped, 0, 99, P{0, 0, 0, 0}},
             {"subview border along the parent's edge", clipped, 50, 99, P{0, 0, 255, 255}},
             {"sublayer border under the parent's corner", clipped, 0, 0, P{0, 0, 0, 0}},
             {"sublayer border along the parent's edge", clipped, 50, 0, P{0, 255, 0, 255}},
         }) {
        P got = c.picture->pixel(c.x, c.y);
        // Alpha is compared just as present or absent, because a blurred shadow is partly
        // transparent where it is sampled. Colours are compared where something is expected, with
        // some room for blending; a transparent pixel has no colour worth checking.
        EXPECT_EQ(got.alpha > 0, c.expected.alpha > 0) << c.what;
        if (c.expected.alpha > 0) {
            EXPECT_NEAR(got.red, c.expected.red, 8) << c.what;
            EXPECT_NEAR(got.green, c.expected.green, 8) << c.what;
            EXPECT_NEAR(got.blue, c.expected.blue, 8) << c.what;
        }
    }
    sub->removeFromSuperlayer();
    EXPECT_TRUE(sublayered->layer().sublayers().empty());
}

// Three animations with different ends: the fade at 0.1 + 0.3 = 0.4 s, the spring at 0.5 s, and
// one made without animation, which does not wait for its duration of 1 s.
TEST(ViewAnimations, ApplyEndValuesAtOnceAndCompleteOnTheClock) {
    ManualClock clock;
    auto view = std::make_shared<UIView>(CGRect(0, 0, 10, 10));
    std::vector<std::string> done;
    UIView::clearRecordedAnimations();
    UIView::animate(0.3, 0.1, UIViewAnimationOptions::beginFromCurrentState(), [&] { view->setAlpha(0.2); },
                    [&](bool finished) { done.push_back(finished ? "fade" : "fade-cut"); });
    UIView::animate(0.5, 0, 0.8, 0.4, UIViewAnimationOptions{}, [&] { view->setCenter({50, 50}); },
                    [&](bool) { done.push_back("spring"); });
    UIView::performWithoutAnimation([&] {
        UIView::animate(1, [] {}, [&](bool) { done.push_back("immediate"); });
    });
    // The blocks have already run, with the fade's delay not yet over: delay and duration put off
    // the completion, not the new value.
    EXPECT_EQ(view->alpha(), 0.2);
    EXPECT_EQ(view->center(), (CGPoint{50, 50}));
    // Moves no time but runs what is already due, which is the completion of the call made without
    // animation.
    Dispatch::MainClock::advance(0);
    EXPECT_EQ(done, (std::vector<std::string>{"immediate"}));
    // Stops 1 ms short of the fade's end, and the next step goes exactly onto it, so a completion
    // that comes early or late is caught.
    Dispatch::MainClock::advance(0.399);
    EXPECT_EQ(done, (std::vector<std::string>{"immediate"}));
    Dispatch::MainClock::advance(0.001);
    EXPECT_EQ(done, (std::vector<std::string>{"immediate", "fade"}));
    Dispatch::MainClock::advance(0.1);
    EXPECT_EQ(done, (std::vector<std::string>{"immediate", "fade", "spring"}));

    auto records = UIView::recordedAnimations();
    // The call inside performWithoutAnimation is recorded as well, after the other two.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].delay, 0.1);
    EXPECT_TRUE(records[0].options.contains(UIViewAnimationOptions::beginFromCurrentState()));
    EXPECT_EQ(records[1].kind, UIViewAnimationRecord::Kind::spring);
    EXPECT_EQ(records[1].dampingRatio, 0.8);
    EXPECT_EQ(records[1].initialVelocity, 0.4);
}

TEST(ViewAnimations, OnlyTheMostRecentCallsStayRecorded) {
    // An app animates all along: the record keeps the latest calls, in order.
    ManualClock clock;
    UIView::clearRecordedAnimations();
    // Enough to fill the record three times over, with 5 more so that the end does not fall on a
    // multiple of its size. If 100 were kept, 305 calls would leave those numbered 205 to 304.
    const std::size_t calls = UIView::keptAnimationRecords * 3 + 5;
    // The call's number serves as its duration, so the first and the last entry tell which calls
    // were kept and in what order.
    for (std::size_t i = 0; i < calls; ++i) UIView::animate(static_cast<double>(i), [] {});
    const auto records = UIView::recordedAnimations();
    ASSERT_EQ(records.size(), UIView::keptAnimationRecords);
    EXPECT_EQ(records.front().duration, static_cast<double>(calls - UIView::keptAnimationRecords));
    EXPECT_EQ(records.back().duration, static_cast<double>(calls - 1));
    UIView::clearRecordedAnimations();
}

// Unlike UIView::animate with a delay, the animator holds back the block itself: the value changes
// at 0.5 s and the completion follows at 0.7 s.
TEST(ViewAnimations, PropertyAnimatorStartsAfterItsDelay) {
    ManualClock clock;
    auto view = std::make_shared<UIView>(CGRect(0, 0, 10, 10));
    auto animator = std::make_shared<UIViewPropertyAnimator>(0.2, UIViewPropertyAnimator::Curve::easeInOut,
                                                             [&] { view->setAlpha(0); });
    std::vector<UIViewPropertyAnimator::Position> ends;
    animator->addCompletion([&](UIViewPropertyAnimator::Position p) { ends.push_back(p); });
    animator->startAnimation(0.5);
    // Just before the delay is over the view must still have its old alpha; the next 0.01 s bring
    // the start.
    Dispatch::MainClock::advance(0.49);
    EXPECT_EQ(view->alpha(), 1);
    Dispatch::MainClock::advance(0.01);
    EXPECT_EQ(view->alpha(), 0);
    // The new value is in place, but the completion still has the duration of 0.2 s to wait.
    EXPECT_TRUE(ends.empty());
    Dispatch::MainClock::advance(0.2);
    EXPECT_EQ(ends, (std::vector<UIViewPropertyAnimator::Position>{UIViewPropertyAnimator::Position::end}));
}
