#include "Mornel/Sources/UIKit/HapticFeedback.hpp"
#include "Mornel/Sources/UIKit/ScreenGeometry.hpp"
#include "Mornel/Sources/UIKit/Updatable.hpp"
#include "Mornel/Sources/UIKit/UIWindowExtensions.hpp"
#include "Mornel/Sources/UIKit/WeakReference.hpp"

#include "Platform/UIKit/UIFeedbackGenerator.hpp"
#include "Platform/UIKit/UIScreen.hpp"

#include <gtest/gtest.h>

using namespace UIKit;
using Mornel::FloatingPointRoundingRule;

namespace {
std::shared_ptr<UIViewController> controller(const std::string& title) {
    auto c = std::make_shared<UIViewController>();
    c->setTitle(title);
    return c;
}
} // namespace

TEST(TopViewController, FollowsPresentationAndNavigationStacks) {
    auto window = std::make_shared<UIWindow>();
    EXPECT_EQ(Mornel::topViewController(*window), nullptr);

    auto root = controller("root");
    window->setRootViewController(root);
    EXPECT_EQ(Mornel::topViewController(*window), root);

    auto first = controller("first");
    auto second = controller("second");
    auto navigation = UINavigationController::rootViewController(first);
    navigation->pushViewController(second, false);
    root->present(navigation, false);
    EXPECT_EQ(Mornel::topViewController(*window), second);

    auto modal = controller("modal");
    second->present(modal, false);
    EXPECT_EQ(Mornel::topViewController(*window), modal);
    second->dismiss(false);

    // A controller presented by the navigation controller itself wins over its stack.
    auto sheet = controller("sheet");
    navigation->present(sheet, false);
    EXPECT_EQ(Mornel::topViewController(*window), sheet);
    navigation->dismiss(false);

    // An empty navigation controller is itself the top.
    auto empty = std::make_shared<UINavigationController>();
    window->setRootViewController(empty);
    EXPECT_EQ(Mornel::topViewController(*window), empty);

    // Other containers are not looked into.
    auto container = controller("container");
    container->addChild(controller("child"));
    window->setRootViewController(container);
    EXPECT_EQ(Mornel::topViewController(*window), container);
}

TEST(ScreenGeometry, RoundsToTheMainScreensPixels) {
    CGFloat saved = UIScreen::main().scale();
    UIScreen::main().setScale(3);
    EXPECT_DOUBLE_EQ(Mornel::retinaRounded(10.2, FloatingPointRoundingRule::up), 31.0 / 3);
    EXPECT_DOUBLE_EQ(Mornel::retinaRounded(10.2, FloatingPointRoundingRule::down), 10);
    EXPECT_DOUBLE_EQ(Mornel::retinaRounded(10.5, FloatingPointRoundingRule::toNearestOrEven), 32.0 / 3);
    CGFloat value = -0.1;
    Mornel::retinaRound(value, FloatingPointRoundingRule::awayFromZero);
    EXPECT_DOUBLE_EQ(value, -1.0 / 3);
    UIScreen::main().setScale(2);
    // 1.25 is 2.5 pixels: the tie rule decides.
    EXPECT_DOUBLE_EQ(Mornel::retinaRounded(1.25, FloatingPointRoundingRule::toNearestOrEven), 1);
    EXPECT_DOUBLE_EQ(Mornel::retinaRounded(1.25, FloatingPointRoundingRule::toNearestOrAwayFromZero), 1.5);
    CGRect rect(0.2, 0.3, 10.26, 5.74);
    Mornel::retinaRound(rect, FloatingPointRoundingRule::toNearestOrAwayFromZero);
    EXPECT_EQ(rect, CGRect(0, 0.5, 10.5, 5.5)) << "each value on its own, at the scale read at the call";
    UIScreen::main().setScale(saved);
}

TEST(ScreenGeometry, VisibilityIsTheNegationOfHidden) {
    UIView view;
    EXPECT_TRUE(Mornel::isVisible(view));
    Mornel::setVisible(view, false);
    EXPECT_TRUE(view.isHidden());
    EXPECT_FALSE(Mornel::isVisible(view));
    Mornel::setVisible(view, true);
    EXPECT_FALSE(view.isHidden());
}

TEST(EdgeInsets, FromOneOrTwoNumbers) {
    EXPECT_EQ(Mornel::edgeInsets(4, 8), (UIEdgeInsets{8, 4, 8, 4}));
    EXPECT_EQ(Mornel::edgeInsets(3), (UIEdgeInsets{3, 3, 3, 3}));
}

TEST(HapticFeedback, PlaysOnSharedGeneratorsWithoutPreparing) {
    UIFeedbackGenerator::clearRecorded();
    Mornel::HapticFeedback::impact(Mornel::HapticFeedback::ImpactType::light);
    Mornel::HapticFeedback::impact(Mornel::HapticFeedback::ImpactType::heavy);
    Mornel::HapticFeedback::selection();
    Mornel::HapticFeedback::notification(Mornel::HapticFeedback::NotificationType::success);
    Mornel::HapticFeedback::notification(Mornel::HapticFeedback::NotificationType::error);
    using Kind = UIFeedbackGenerator::Record::Kind;
    EXPECT_EQ(UIFeedbackGenerator::recorded(), (std::vector<UIFeedbackGenerator::Record>{
                                                   {Kind::impact, "light", 1},
                                                   {Kind::impact, "heavy", 1},
                                                   {Kind::selection, "", 1},
                                                   {Kind::notification, "success", 1},
                                                   {Kind::notification, "error", 1},
                                               }));
    UIFeedbackGenerator::clearRecorded();
}

namespace {
struct Counter : Mornel::Updatable<Counter> {
    int value = 0;
};
// A type with its own `updated`, which update() goes through.
struct Audited : Mornel::Updatable<Audited> {
    int value = 0;
    int edits = 0;
    template <class Change>
    Audited updated(Change&& change) const {
        Audited copy = Mornel::Updatable<Audited>::updated(std::forward<Change>(change));
        ++copy.edits;
        return copy;
    }
};
} // namespace

TEST(Updatable, UpdatedCopiesAndUpdateChangesInPlace) {
    Counter counter;
    Counter changed = counter.updated([](Counter& c) { c.value = 5; });
    EXPECT_EQ(counter.value, 0);
    EXPECT_EQ(changed.value, 5);
    counter.update([](Counter& c) { c.value += 2; });
    EXPECT_EQ(counter.value, 2);

    Audited audited;
    audited.update([](Audited& a) { a.value = 1; });
    EXPECT_EQ(audited.value, 1);
    EXPECT_EQ(audited.edits, 1) << "update() goes through the type's own updated()";
}

TEST(WeakReference, ReadsNoneOnceTheObjectIsGone) {
    auto object = std::make_shared<int>(7);
    Mornel::WeakReference<int> reference(object);
    EXPECT_EQ(reference.value(), object);
    object.reset();
    EXPECT_EQ(reference.value(), nullptr);
    EXPECT_EQ(Mornel::WeakReference<int>(nullptr).value(), nullptr);
}
