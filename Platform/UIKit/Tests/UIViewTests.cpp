/*
 * Checks the geometry of a single view and the tree that views form, without drawing anything.
 * Frame, bounds and centre are set in turn and read back through one another; subviews are added,
 * moved, reordered and released to show who owns whom. The tree must stay free of cycles, and
 * calls that would break this are expected to stop the program.
 */
#include "Platform/UIKit/Views/UIView.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace UIKit;

TEST(UIView, FrameBoundsAndCenterMoveTogether) {
    auto view = std::make_shared<UIView>(CGRect(10, 20, 100, 50));
    EXPECT_EQ(view->bounds(), CGRect(0, 0, 100, 50));
    EXPECT_EQ(view->center(), (CGPoint{60, 45}));
    view->setCenter({0, 0});
    EXPECT_EQ(view->frame(), CGRect(-50, -25, 100, 50));
    // Size changes are made about the centre: with the centre at 0,0 a size of 20 by 10 puts the
    // frame at -10,-5. The bounds' origin of 5,5 does not enter into it.
    view->setBounds(CGRect(5, 5, 20, 10));
    EXPECT_EQ(view->frame(), CGRect(-10, -5, 20, 10)) << "the frame keeps its centre";
    // A negative size is turned into the same rectangle with a positive one: 10 - 4 = 6 and 10 - 6
    // = 4 become the origin, 4 by 6 the size.
    view->setFrame(CGRect(10, 10, -4, -6));
    EXPECT_EQ(view->frame(), CGRect(6, 4, 4, 6));
    EXPECT_EQ(view->bounds(), CGRect(5, 5, 4, 6)) << "the bounds keep their origin";
}

TEST(UIView, SubviewsFormATree) {
    auto root = std::make_shared<UIView>();
    auto a = std::make_shared<UIView>();
    auto b = std::make_shared<UIView>();
    auto child = std::make_shared<UIView>();
    root->addSubview(a);
    root->addSubview(b);
    a->addSubview(child);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<UIView>>{a, b}));
    EXPECT_EQ(child->superview(), a);
    EXPECT_TRUE(child->isDescendant(*root));
    EXPECT_FALSE(root->isDescendant(*child));

    // Moving a view takes it from its former superview.
    b->addSubview(child);
    EXPECT_TRUE(a->subviews().empty());
    EXPECT_EQ(child->superview(), b);
    // Adding again to the same superview brings it to the top.
    root->addSubview(a);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<UIView>>{b, a}));
    root->insertSubview(a, 0);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<UIView>>{a, b}));

    // A superview keeps its subviews alive, not the other way round.
    std::weak_ptr<UIView> watch = child;
    child.reset();
    EXPECT_FALSE(watch.expired());
    // The locked pointer lives until this statement ends. With the superview's reference gone it
    // is the last owner, so the view is destroyed right here.
    watch.lock()->removeFromSuperview();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(b->subviews().empty());
}

TEST(UIView, VisibilityOpacityAndWindow) {
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 320, 480));
    auto view = std::make_shared<UIView>();
    EXPECT_FALSE(view->isHidden());
    view->setHidden(true);
    EXPECT_TRUE(view->isHidden());
    view->setAlpha(0.25);
    EXPECT_EQ(view->alpha(), 0.25);
    EXPECT_EQ(view->window(), nullptr);
    auto inner = std::make_shared<UIView>();
    view->addSubview(inner);
    window->addSubview(view);
    EXPECT_EQ(inner->window(), window);
    // A window counts as its own window, so the search upwards from a view ends there.
    EXPECT_EQ(window->window(), window);
}

TEST(UIViewDeathTest, CyclesInTheTreeStop) {
    auto root = std::make_shared<UIView>();
    auto child = std::make_shared<UIView>();
    root->addSubview(child);
    ZAVE_EXPECT_FATAL(root->addSubview(root), "Can't add self as subview");
    ZAVE_EXPECT_FATAL(child->addSubview(root), "Can't add a superview of the view as its subview");
    // This view lives outside any shared pointer, while the tree links views through shared
    // ownership.
    ZAVE_EXPECT_FATAL(UIView().addSubview(std::make_shared<UIView>()), "Views are made with std::make_shared");
}
